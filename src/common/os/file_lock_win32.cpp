#include <windows.h>

#include "common/os/file_lock.h"
#include "common/os/os_error.h"
#include "common/os/win32_text.h"

namespace common::os {
namespace {

HANDLE AsHandle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

}  // namespace

void FileLock::Release() {
  if (handle_ == -1) return;
  // Closing the handle drops the lock.
  CloseHandle(AsHandle(handle_));
  handle_ = -1;
}

Result<std::optional<FileLock>> FileLock::TryAcquire(std::string_view path) {
  // Shared for reading and writing: the lock, not the sharing mode, is what
  // excludes the other holder, and a sharing violation would look like an
  // open failure instead of "busy".
  HANDLE h = CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Fail(LastError("open", path));
  OVERLAPPED at{};
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    DWORD code = GetLastError();
    CloseHandle(h);
    if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) return std::optional<FileLock>();
    return Fail(SystemError("lock", path, static_cast<int>(code)));
  }
  return std::optional<FileLock>(FileLock(reinterpret_cast<intptr_t>(h)));
}

}  // namespace common::os
