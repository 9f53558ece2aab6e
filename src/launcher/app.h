#pragma once

#include <string>
#include <vector>

namespace launcher {

// The launcher program after the platform entry has collected its UTF-8
// arguments (without the program name). Returns the process exit code.
int launcherMain(const std::vector<std::string>& args);

}  // namespace launcher
