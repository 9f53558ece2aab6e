/*
 * POSIX path rules: only '/' separates, and AbsolutePath works lexically without touching the file
 * system beyond getcwd.
 */
#include "common/os/path.h"

#include <unistd.h>

#include <climits>
#include <vector>

#include "common/os/os_error.h"

namespace common::os {

char PathSeparator() { return '/'; }
bool IsPathSeparator(char c) { return c == '/'; }

Result<std::string> AbsolutePath(std::string_view path) {
  std::string joined;
  if (path.empty() || path.front() != '/') {
    std::string cwd(PATH_MAX, '\0');
    if (::getcwd(cwd.data(), cwd.size()) == nullptr) return Fail(LastError("getcwd", ""));
    // The buffer was filled with NULs before getcwd, so the first NUL marks the end of the folder
    // name.
    cwd.resize(cwd.find('\0'));
    joined = cwd + "/";
  }
  joined += path;
  std::vector<std::string_view> elements;
  std::string_view rest = joined;
  while (!rest.empty()) {
    size_t slash = rest.find('/');
    std::string_view e = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (e.empty() || e == ".") continue;
    // A ".." above the root is dropped, so "/../a/./b" becomes "/a/b".
    if (e == "..") {
      if (!elements.empty()) elements.pop_back();
      continue;
    }
    elements.push_back(e);
  }
  std::string out;
  for (std::string_view e : elements) {
    out += '/';
    out += e;
  }
  // When no elements are left, as for "/..", the result is the root.
  return out.empty() ? std::string("/") : out;
}

}  // namespace common::os
