/*
 * Joins the directory that common::ExecutableDir gives with the platform's launcher file name to
 * form the default path.
 */
#include "launcher_files.h"

#include "common/config/config.h"
#include "common/os/path.h"
#include "common/patcher/paths.h"

namespace tool {

std::string DefaultLauncherPath() {
  return common::os::JoinPath(common::ExecutableDir(), common::PlatformLauncherExecutableName());
}

}  // namespace tool
