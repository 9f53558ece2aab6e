/*
 * Locks with flock on a descriptor that is kept open in handle_. Both open and flock are retried
 * when a signal interrupts them, and the lock lasts exactly as long as that descriptor.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "common/os/file_lock.h"
#include "common/os/os_error.h"

namespace common::os {

void FileLock::Release() {
  if (handle_ < 0) return;
  // Closing the descriptor drops the lock.
  ::close(static_cast<int>(handle_));
  handle_ = -1;
}

Result<std::optional<FileLock>> FileLock::TryAcquire(std::string_view path) {
  std::string p(path);
  int fd;
  do {
    fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Fail(LastError("open", path));
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    int code = errno;
    ::close(fd);
    // EWOULDBLOCK under LOCK_NB means another holder has the lock. That gives an empty optional,
    // not an error.
    if (code == EWOULDBLOCK) return std::optional<FileLock>();
    return Fail(SystemError("lock", path, code));
  }
  return std::optional<FileLock>(FileLock(fd));
}

}  // namespace common::os
