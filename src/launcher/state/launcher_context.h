#pragma once
// Everything the launcher's background work shares, made once at start and
// handed to every task: where its files are, the launcher and patch state,
// the games it started, the window's services, the clock and how HTTP
// clients are made. This is
// the program's only process-wide state.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "common/base/utc_time.h"
#include "common/config/install_layout.h"
#include "common/net/http.h"
#include "common/os/clock.h"
#include "launcher/state/game_watch.h"
#include "launcher/state/launcher_state.h"
#include "launcher/state/patch_progress.h"
#include "launcher/state/window_services.h"

namespace launcher {

using ClientFactory =
    std::function<std::unique_ptr<common::http::Client>(std::optional<std::chrono::milliseconds>)>;

struct LauncherContext {
  LauncherContext(common::InstallLayout layout, common::Config config, WindowServices& window,
                  common::os::Clock& clock = common::os::RealClock(),
                  ClientFactory newClient = common::http::NewClient);

  // Appends one line to the UI log.
  void log(std::string_view message) const;
  // LoadConfig of the layout's executable and file: the record in force (the
  // trailer's, else the file's), or the reason when neither can be used.
  // A refused trailer beside a usable file is reported once at start, not
  // here.
  common::Result<common::Config> reloadConfig() const;
  // The clock's calendar time, to the second: what the launcher judges the
  // expiry of the signed documents it accepted by (in the program the same
  // system clock as the check of a fetched document).
  common::UtcTime utcNow() const;
  // The launch gate as of utcNow: a ready gate whose signed limit has passed
  // is closed first (PatchProgress::closeExpiredGate), with its log line.
  int32_t launchGate();

  const common::InstallLayout layout;
  LauncherState state;
  PatchProgress patch;
  GameWatch game;
  WindowServices& window;
  common::os::Clock& clock;
  const ClientFactory newClient;
};

}  // namespace launcher
