#pragma once
// Where the tool finds a launcher installation by default.

#include <string>

namespace tool {

// The launcher executable beside brightfold-tool.
std::string DefaultLauncherPath();

}  // namespace tool
