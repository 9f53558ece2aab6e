/*
 * Windows side of the path rules: the system's own full-path conversion, and paths below a root
 * resolved through it.
 */
#include <windows.h>

#include "common/os/os_error.h"
#include "common/os/win32_text.h"
#include "common/os/winpath.h"

namespace common::winpath {

Result<std::string> SystemFullPathName(std::string_view path) {
  std::wstring wide = os::Widen(path);
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    // The buffer starts at MAX_PATH and grows to whatever size the call reports.
    DWORD n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buf.size()), buf.data(),
                               /*lpFilePart=*/nullptr);
    if (n == 0) return Fail(os::LastError("GetFullPathName", path));
    if (n < buf.size()) {
      buf.resize(n);
      return os::Narrow(buf);
    }
    buf.resize(n);  // n counts the terminator when the buffer was too small
  }
}

Result<PathBelow> FullPathBelow(std::string_view root, std::string_view rel) {
  // Join cleans the combined path, FullPath repeats the system conversion until stable, and Rel
  // fails when the result leaves root's volume, such as a device name.
  auto full = FullPath(Join({root, rel}));
  if (!full) return Fail(full.error());
  auto inside = Rel(root, *full);
  if (!inside) return Fail(inside.error());
  return PathBelow{std::move(*full), std::move(*inside)};
}

// Windows file functions take these paths as they are.
std::string ToNative(std::string_view path) { return std::string(path); }

}  // namespace common::winpath
