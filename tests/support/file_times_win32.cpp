/*
 * Sets only the modification time, writing the ticks unchanged into a FILETIME, which counts
 * 100-nanosecond intervals.
 */
#include <windows.h>

#include "common/os/win32_text.h"
#include "support/file_times.h"

namespace testing_support {

bool SetModifiedTime(const std::string& path, int64_t modified) {
  HANDLE h = CreateFileW(common::os::Widen(path).c_str(), FILE_WRITE_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  FILETIME t;
  t.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(modified) & 0xFFFFFFFFu);
  t.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(modified) >> 32);
  // Null creation-time and access-time pointers leave those two times unchanged.
  const bool ok = SetFileTime(h, nullptr, nullptr, &t) != 0;
  CloseHandle(h);
  return ok;
}

}  // namespace testing_support
