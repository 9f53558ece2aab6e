/*
 * Reads the current time through localtime_r, shifting year and month to calendar form and turning
 * tm_gmtoff seconds into minutes.
 */
#include <ctime>

#include "common/os/local_time.h"

namespace common::os {

LocalTime NowLocal() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                   tm.tm_min,         tm.tm_sec,     static_cast<int>(tm.tm_gmtoff / 60)};
}

}  // namespace common::os
