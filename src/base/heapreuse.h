#pragma once

namespace mirvek {

/**
 * Has the C library keep memory freed inside the process for the next
 * allocations instead of handing it back to the system at once. Called first
 * thing by each program.
 *
 * The import allocates its records on the reading thread and frees them on
 * the day-file writer thread moments later, hundreds of megabytes a run, and
 * a backtest reads and parses a day file of odds into buffers of megabytes,
 * day after day. With the library's defaults much of that memory goes back to
 * the system and is taken again page by page, each page a fault and a
 * clearing of memory. A process may keep up to 128 MB it no longer uses.
 */
void keepFreedHeapForReuse();

} // namespace mirvek
