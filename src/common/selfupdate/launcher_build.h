#pragma once
// What an operator's tool can tell of a launcher build from its bytes alone,
// on either platform for either platform's build: its kind of executable,
// the version it was built as, and its embedded configuration.

#include <optional>
#include <string>
#include <string_view>

#include "common/config/config.h"

namespace common {

enum class ExecutableKind { kNone, kWindows, kLinux };

// A PE file ("MZ" and the "PE\0\0" signature where the header says) is a
// Windows build; an ELF file a Linux one.
ExecutableKind DetectExecutableKind(std::string_view bytes);

// "PE (Windows)", "ELF (Linux)" or "not an executable".
std::string_view ExecutableKindName(ExecutableKind kind);

// The version the build was compiled as (LauncherVersion's marked text), or
// nullopt when the bytes hold no such text, as in a program that is not a
// launcher of this project.
std::optional<std::string> LauncherBuildVersion(std::string_view bytes);

}  // namespace common
