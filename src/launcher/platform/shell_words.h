#pragma once
// The game's arguments on Linux: one configured text split into words as a
// POSIX shell would, without running one.

#include <string>
#include <string_view>
#include <vector>

namespace launcher::platform {

// Splits a command line into words by the POSIX shell's quoting rules
// (blanks separate; single quotes literal; double quotes and backslashes
// escape), without expansions.
std::vector<std::string> splitShellWords(std::string_view text);

}  // namespace launcher::platform
