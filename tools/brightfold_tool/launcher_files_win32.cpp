/*
 * The launcher executable's file name for Windows builds, without a directory.
 */
#include "launcher_files.h"

namespace tool {

const char* LauncherExecutableName() { return "BrightfoldLauncher.exe"; }

}  // namespace tool
