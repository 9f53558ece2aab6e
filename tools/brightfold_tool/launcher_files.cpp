#include "launcher_files.h"

#include "common/config/config.h"
#include "common/os/path.h"

namespace tool {

std::string DefaultLauncherPath() {
  return common::os::JoinPath(common::ExecutableDir(), LauncherExecutableName());
}

}  // namespace tool
