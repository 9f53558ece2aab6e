/*
 * Windows path rules: both slashes separate, backslash is preferred, and AbsolutePath is
 * winpath::FullPath.
 */
#include "common/os/path.h"

#include "common/os/winpath.h"

namespace common::os {

char PathSeparator() { return '\\'; }
bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

Result<std::string> AbsolutePath(std::string_view path) { return winpath::FullPath(path); }

}  // namespace common::os
