/*
 * Portable path helpers built on the platform's separator rules. JoinPath adds a separator only
 * when dir lacks one and drops leading separators from name. DirName cuts the last element off a
 * path.
 */
#include "common/os/path.h"

namespace common::os {

std::string JoinPath(std::string_view dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  std::string out(dir);
  if (!IsPathSeparator(out.back())) out += PathSeparator();
  while (!name.empty() && IsPathSeparator(name.front())) name.remove_prefix(1);
  out += name;
  return out;
}

std::string DirName(std::string_view path) {
  size_t cut = path.size();
  while (cut > 0 && !IsPathSeparator(path[cut - 1])) --cut;
  if (cut == 0) {
    // "C:name" keeps its drive on Windows.
    if (PathSeparator() == '\\' && path.size() >= 2 && path[1] == ':') {
      return std::string(path.substr(0, 2)) + ".";
    }
    return ".";
  }
  size_t end = cut;
  while (end > 1 && IsPathSeparator(path[end - 1])) --end;
  std::string dir(path.substr(0, end));
  if (dir.size() == 2 && dir[1] == ':' && PathSeparator() == '\\') dir += '\\';
  if (dir.size() == 1 && IsPathSeparator(dir[0])) dir = std::string(1, PathSeparator());
  return dir;
}

}  // namespace common::os
