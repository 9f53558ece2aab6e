#include "common/os/file_lock.h"

#include <utility>

namespace common::os {

// The handle's ownership; Release and TryAcquire are the platform's
// (file_lock_posix, file_lock_win32).
FileLock::FileLock(FileLock&& o) noexcept : handle_(std::exchange(o.handle_, -1)) {}

FileLock& FileLock::operator=(FileLock&& o) noexcept {
  if (this != &o) {
    Release();
    handle_ = std::exchange(o.handle_, -1);
  }
  return *this;
}

FileLock::~FileLock() { Release(); }

}  // namespace common::os
