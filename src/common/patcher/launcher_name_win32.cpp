/*
 * Gives this platform's launcher executable name, kLauncherExecutableName.
 */
#include "common/patcher/paths.h"

namespace common {

std::string_view PlatformLauncherExecutableName() { return kLauncherExecutableName; }

}  // namespace common
