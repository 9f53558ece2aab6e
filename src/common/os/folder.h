#pragma once
// Folders behind the platform seam (folder_posix.cpp, folder_win32.cpp).

#include <string_view>

#include "common/error.h"

namespace common::os {

// True when path names an existing folder.
bool IsFolder(std::string_view path);

// Creates the folder and any missing parents (mode 0755 where the platform
// has permission bits). An existing folder is success; an existing file in
// the way is an error.
Status CreateFolders(std::string_view path);

// Creates one folder whose parent exists. Used by CreateFolders.
Status MakeFolder(std::string_view path);

}  // namespace common::os
