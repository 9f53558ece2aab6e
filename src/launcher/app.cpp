#include "launcher/app.h"

#include "common/config/config.h"
#include "common/config/install_layout.h"
#include "launcher/selfupdate/helper.h"

namespace launcher {

int launcherMain(const std::vector<std::string>& args) {
  // A helper copy swapping the executable does that and nothing else: no
  // configuration, no window, no background work.
  if (auto code = handleSelfUpdateHelperMode(args)) return *code;

  // The window arrives with its own work; until then the launcher only
  // proves that its configuration loads.
  common::InstallLayout layout = common::RunningInstallLayout();
  common::LoadedConfig loaded = common::LoadConfig(layout.ConfigFile);
  return loaded.error ? 1 : 0;
}

}  // namespace launcher
