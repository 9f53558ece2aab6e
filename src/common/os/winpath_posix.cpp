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

Result<PathBelow> FullPathBelow(std::string_view root, std::string_view rel) {
  // rel is converted below a stand-in folder, so that no rule of Windows
  // touches the names of the real one; any folder serves, as only the
  // relative result is used.
  constexpr std::string_view kProbe = "C:\\brightfold";
  auto full = FullPathWith(Join({kProbe, rel}), kProbe);
  if (!full) return Fail(full.error());
  auto inside = Rel(kProbe, *full);
  if (!inside) {
    // A device: say so about the real folder.
    auto named = Rel(root, *full);
    return Fail(named ? inside.error() : named.error());
  }
  std::string path(root);
  if (path.empty() || path.back() != '/') path += '/';
  path += ToNative(*inside);
  return PathBelow{std::move(path), std::move(*inside)};
}

}  // namespace common::winpath
