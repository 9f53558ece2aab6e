/*
 * Sets only the modification time through utimensat, treating the ticks as nanoseconds since the
 * Unix epoch.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include "support/file_times.h"

namespace testing_support {

bool SetModifiedTime(const std::string& path, int64_t modified) {
  constexpr int64_t kNs = 1000000000;
  struct timespec times[2];
  times[0].tv_sec = 0;
  // UTIME_OMIT leaves the access time as it is.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(modified / kNs);
  times[1].tv_nsec = static_cast<long>(modified % kNs);
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

}  // namespace testing_support
