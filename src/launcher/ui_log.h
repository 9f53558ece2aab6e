#pragma once
// The launcher's diagnostic log beside its executable, for support.

#include <string>
#include <string_view>

namespace launcher {

// The log file: ExecutableDir joined with "BrightfoldLauncher_ui.log".
std::string uiLogPath();

// Appends one time-stamped line. Never fails visibly: a folder that cannot be
// written simply loses the line.
void writeUILog(std::string_view message);

}  // namespace launcher
