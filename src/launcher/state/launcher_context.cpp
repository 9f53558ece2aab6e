#include "launcher/state/launcher_context.h"

#include <chrono>

#include "launcher/state/ui_log.h"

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

common::Result<common::Config> LauncherContext::reloadConfig() const {
  common::LoadedConfig loaded = common::LoadConfigFor(layout.Executable, layout.ConfigFile);
  // A refused trailer with a usable file is a start-up notice, not a refused
  // reload: the file's later edits are taken like any other.
  if (loaded.error && loaded.source == common::ConfigSource::kDefaults) {
    return common::Fail(std::move(*loaded.error));
  }
  return std::move(loaded.config);
}

common::UtcTime LauncherContext::utcNow() const {
  return std::chrono::floor<std::chrono::seconds>(clock.WallNow());
}

int32_t LauncherContext::launchGate() {
  if (auto closed = patch.closeExpiredGate(utcNow())) log(closed->log);
  return patch.patchGate.load();
}

}  // namespace launcher
