#include "launcher/app.h"

#include "common/config.h"

namespace launcher {

int launcherMain(const std::vector<std::string>& /*args*/) {
  // The window arrives with its own work; until then the launcher only
  // proves that its configuration loads.
  common::LoadedConfig loaded = common::LoadConfig(common::ConfigPath());
  return loaded.error ? 1 : 0;
}

}  // namespace launcher
