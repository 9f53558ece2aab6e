/*
 * POSIX folder checks: stat decides whether a path is a directory, and mkdir creates a single
 * folder with mode 0755.
 */
#include <sys/stat.h>

#include <string>

#include "common/os/folder.h"
#include "common/os/os_error.h"

namespace common::os {

bool IsFolder(std::string_view path) {
  struct stat st;
  return ::stat(std::string(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Status MakeFolder(std::string_view path) {
  if (::mkdir(std::string(path).c_str(), 0755) != 0) return Fail(LastError("mkdir", path));
  return {};
}

}  // namespace common::os
