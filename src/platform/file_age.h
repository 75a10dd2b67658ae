// A file's modification time as the file system's packed date-time value.
//
// The packed value is local time with two-second resolution: bits 25-31 the year since
// 1980, 21-24 the month, 16-20 the day, 11-15 the hour, 5-10 the minute, 0-4 the second
// halved. Caches made from a file (class files, cut pattern sheets) record it to tell
// whether the file changed since.
#pragma once

#include <cstdint>
#include <ctime>
#include <string_view>

namespace belno::platform {

// The packed date-time of the file's last modification; -1 when the file does not exist
// or its time lies outside the years 1980-2107 that the packed form can hold. -1 is
// never a valid packed value (its month would be 15).
int32_t FileAge(std::string_view winPath);

// The packed form of a time given in seconds since the epoch, in local time; -1 outside
// 1980-2107.
int32_t PackDateTime(std::time_t seconds);

}  // namespace belno::platform
