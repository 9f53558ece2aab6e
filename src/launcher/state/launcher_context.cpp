#include "launcher/state/launcher_context.h"

#include "launcher/ui_log.h"

namespace launcher {

LauncherContext::LauncherContext(common::InstallLayout layout_, common::Config config,
                                 WindowServices& window_, common::os::Clock& clock_,
                                 ClientFactory newClient_)
    : layout(std::move(layout_)),
      state(std::move(config)),
      patch(&window_),
      window(window_),
      clock(clock_),
      newClient(std::move(newClient_)) {}

void LauncherContext::log(std::string_view message) const { writeUILog(layout, message); }

std::optional<common::Config> LauncherContext::reloadConfig(
    std::optional<common::Error>* error) const {
  common::LoadedConfig loaded = common::LoadConfigFor(layout.Executable, layout.ConfigFile);
  if (loaded.error) {
    if (error != nullptr) *error = std::move(loaded.error);
    return std::nullopt;
  }
  return std::move(loaded.config);
}

}  // namespace launcher
