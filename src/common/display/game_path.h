#pragma once
// Where the game is: its executable and working folder, from the
// configuration, by the Windows path rules on every platform.

#include <string>
#include <string_view>

#include "common/config/config.h"

namespace common {

struct GamePath {
  std::string executable;
  std::string working_directory;
};

// WorkingDirectory as configured when absolute, else joined to the
// launcher's folder and cleaned; GameExecutable as configured when absolute,
// else joined to that working folder and cleaned. Absolute means a drive with
// a separator ("C:\", "C:/") or a UNC path; "\x" and "C:x" are joined like
// relative paths. launcher_dir is the launcher's folder (InstallLayout::Dir).
// Never fails.
GamePath ResolveGamePath(const Config& c, std::string_view launcher_dir);

}  // namespace common
