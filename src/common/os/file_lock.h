#pragma once
// An exclusive lock on a file, held across processes for as long as the
// object lives: flock on POSIX, LockFileEx on Windows. The lock goes with
// the process, so a killed holder never leaves the file locked.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/base/error.h"

namespace common::os {

class FileLock {
 public:
  FileLock(FileLock&& o) noexcept;
  FileLock& operator=(FileLock&& o) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  // Opens (creating it if needed) and locks path without waiting: nullopt
  // when another holder has it, an error when the file cannot be opened.
  // The file itself stays: removing a lock file races with its next holder.
  static Result<std::optional<FileLock>> TryAcquire(std::string_view path);

 private:
  explicit FileLock(intptr_t handle) : handle_(handle) {}
  void Release();

  intptr_t handle_ = -1;
};

}  // namespace common::os
