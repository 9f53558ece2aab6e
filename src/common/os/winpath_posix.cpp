#include <unistd.h>

#include <algorithm>
#include <climits>

#include "common/os/os_error.h"
#include "common/os/winpath.h"

namespace common::winpath {

Result<std::string> SystemFullPathName(std::string_view path) {
  // The stand-in applies the Windows rules to its own current folder, which
  // counts as a rooted path without a drive.
  std::string cwd(PATH_MAX, '\0');
  if (::getcwd(cwd.data(), cwd.size()) == nullptr) return Fail(os::LastError("getcwd", ""));
  cwd.resize(cwd.find('\0'));
  return FullPathName(path, cwd);
}

std::string ToNative(std::string_view path) {
  std::string out(path);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

}  // namespace common::winpath
