#include <windows.h>

#include "common/os/local_time.h"

namespace common::os {

LocalTime NowLocal() {
  // Both views of the same instant, so the offset matches the fields shown
  // (daylight saving included).
  SYSTEMTIME utc, local;
  GetSystemTime(&utc);
  if (!SystemTimeToTzSpecificLocalTime(/*lpTimeZoneInformation=*/nullptr, &utc, &local)) {
    local = utc;
  }
  FILETIME fu, fl;
  SystemTimeToFileTime(&utc, &fu);
  SystemTimeToFileTime(&local, &fl);
  auto ticks = [](const FILETIME& f) {
    return static_cast<long long>((static_cast<unsigned long long>(f.dwHighDateTime) << 32) |
                                  f.dwLowDateTime);
  };
  long long diff_seconds = (ticks(fl) - ticks(fu)) / 10000000LL;
  // Round to whole minutes: the two conversions share the millisecond part.
  int offset = static_cast<int>((diff_seconds + (diff_seconds >= 0 ? 30 : -30)) / 60);
  return LocalTime{local.wYear,   local.wMonth,  local.wDay, local.wHour,
                   local.wMinute, local.wSecond, offset};
}

}  // namespace common::os
