/*
 * FileAge stats the path through the case-ignoring lookup and takes only regular files;
 * PackDateTime splits the seconds into local calendar fields and shifts them into a date (high
 * half) and a time (low half).
 */
#include "platform/file_age.h"

#include <sys/stat.h>

#include <string>

#include "platform/fs.h"

namespace belno::platform {

int32_t PackDateTime(std::time_t seconds) {
  std::tm local{};
  if (!localtime_r(&seconds, &local)) return -1;
  const int year = local.tm_year + 1900;
  // 2107 is 127 years past 1980, the most that seven bits hold.
  if (year < 1980 || year > 2107) return -1;
  const uint32_t date = static_cast<uint32_t>(year - 1980) << 9 |
                        static_cast<uint32_t>(local.tm_mon + 1) << 5 |
                        static_cast<uint32_t>(local.tm_mday);
  // A leap second (60) is kept in the halved-seconds field's range.
  const int sec = local.tm_sec > 59 ? 59 : local.tm_sec;
  const uint32_t time = static_cast<uint32_t>(local.tm_hour) << 11 |
                        static_cast<uint32_t>(local.tm_min) << 5 | static_cast<uint32_t>(sec / 2);
  return static_cast<int32_t>(date << 16 | time);
}

int32_t FileAge(std::string_view winPath) {
  struct stat st;
  // A directory yields -1 as well.
  if (!StatPath(winPath, st) || !S_ISREG(st.st_mode)) return -1;
  return PackDateTime(st.st_mtim.tv_sec);
}

}  // namespace belno::platform
