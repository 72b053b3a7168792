#pragma once

/** Result codes that cross module borders. Operations return these instead of throwing. */
namespace mirvek::rc {

inline constexpr int Ok = 0;
inline constexpr int Failed = -900; ///< failure, already reported
inline constexpr int Cancelled = -901; ///< the user cancelled
inline constexpr int NothingFound = -902; ///< nothing found or nothing to do
inline constexpr int ListFull = -906; ///< a list reached its capacity
inline constexpr int OlderRecord = -907; ///< a record older than the stored row was skipped
inline constexpr int Unexpected = -999; ///< an exception was caught

} // namespace mirvek::rc
