#pragma once
// The launcher's diagnostic log beside its executable, for support.

#include <string_view>

#include "common/config/install_layout.h"

namespace launcher {

// Appends one time-stamped line to layout.UILog. Never fails visibly: a
// folder that cannot be written simply loses the line.
void writeUILog(const common::InstallLayout& layout, std::string_view message);

}  // namespace launcher
