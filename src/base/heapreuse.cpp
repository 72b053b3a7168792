#include "base/heapreuse.h"

#include <cstdlib> // names the C library (__GLIBC__)

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace mirvek {

void keepFreedHeapForReuse()
{
#if defined(__GLIBC__)
    // Blocks up to 32 MB (the most the library takes) come from the heap, so
    // a day file's buffers are reused like the records; the free top of the
    // heap is given back only beyond 128 MB.
    (void)::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    (void)::mallopt(M_TRIM_THRESHOLD, 128 << 20);
#endif
}

} // namespace mirvek
