// The index store's day files, read the way the race model reads them: the
// first byte picks the record kind, the next two the course and race number,
// the rest is the day file. The line is found, then every runner's slot and
// the fill-rate characters are read.
#include "index/indexstore.h"
#include "fuzzsupport.h"

#include <cmath>

using namespace mirvek;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    static const IndexRecordKind kinds[]
        = { IndexRecordKind::Arrow, IndexRecordKind::FiveColumn, IndexRecordKind::Mrw };
    const IndexRecordLayout layout = indexRecordLayout(kinds[data[0] % 3]);
    const int course = data[1] % 100;
    const int race = data[2] % 100;
    const QByteArray file = fuzz::bytesOf(data + 3, size - 3);

    char line[400];
    if (!findIndexRaceLine(file, layout, course, race, line))
        return 0;
    for (int b = 1; b <= 18; ++b) {
        const double v = indexSlotValue(line + layout.firstSlot + layout.slotWidth * (b - 1), layout.slotWidth);
        if (std::isnan(v))
            fuzz::fail("a slot reads as not a number");
    }
    (void)QString::fromLatin1(line + layout.fillRateOffset, 3);
    return 0;
}
