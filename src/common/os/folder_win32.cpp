/*
 * Windows folder checks over wide-character paths: the path's attributes decide whether it is a
 * directory, and CreateDirectoryW makes one folder with default security.
 */
#include <windows.h>

#include "common/os/folder.h"
#include "common/os/os_error.h"
#include "common/os/win32_text.h"

namespace common::os {

bool IsFolder(std::string_view path) {
  DWORD attrs = GetFileAttributesW(Widen(path).c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

Status MakeFolder(std::string_view path) {
  if (!CreateDirectoryW(Widen(path).c_str(), /*lpSecurityAttributes=*/nullptr)) {
    return Fail(LastError("mkdir", path));
  }
  return {};
}

}  // namespace common::os
