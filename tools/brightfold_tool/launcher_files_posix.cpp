/*
 * The launcher executable's file name for POSIX builds, without a directory.
 */
#include "launcher_files.h"

namespace tool {

const char* LauncherExecutableName() { return "brightfold-launcher"; }

}  // namespace tool
