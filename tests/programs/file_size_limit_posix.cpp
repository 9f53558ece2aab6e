#include "file_size_limit.h"

#include <signal.h>
#include <sys/resource.h>

bool LimitFileSize(int64_t bytes) {
  // Without this the write past the limit would end the process (SIGXFSZ);
  // ignored, the write fails with EFBIG like a write to a full disk.
  if (signal(SIGXFSZ, SIG_IGN) == SIG_ERR) return false;
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
  limit.rlim_cur = static_cast<rlim_t>(bytes);
  return setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

void LiftFileSizeLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0) return;
  limit.rlim_cur = limit.rlim_max;
  (void)setrlimit(RLIMIT_FSIZE, &limit);
}
