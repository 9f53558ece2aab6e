#pragma once
// The two refresh loops that keep the launcher state fresh between patch
// runs: the payload every refreshSeconds (at least 15) and the access
// document every 5 seconds, both counted from the end of the previous
// attempt, both ending within a second of quitting.

#include <chrono>
#include <functional>

#include "common/net/http.h"
#include "launcher/state/launcher_context.h"
#include "launcher/state/run_schedule.h"

namespace launcher {

// Fetches and publishes the payload until quitting, with one client of its
// own. When a fetched payload announces a patch version other than the one
// of the last patch run (PatchProgress::runPatchVersion), or the last run
// stopped at a file in use (PatchProgress::fileInUse), and no run is active,
// runs runAnnouncedPatch on this task (the program's background patch run)
// before waiting again: a patch published while the window is open reaches
// the client before the player can start the game. When such runs may start
// is BackgroundRunSchedule's (run_schedule.h, the launcher's clock): at least
// kBackgroundRunSpacing after the end of the previous one, since a version
// that changes at every fetch would otherwise have the whole client
// verified at every refresh; but a run (the start-up's included) that left
// the client on an older version than announced (a cache still serving the
// older manifest) is tried again after a growing pause, one log line each,
// until the two agree. While a game this launcher started runs (ctx.game)
// none starts: the run waits for the game's end, which the wait between
// fetches watches every second, and then starts at once, without that
// spacing. A run held back otherwise leaves one log line per wait.
void refreshLoop(LauncherContext& ctx, const std::function<void()>& runAnnouncedPatch = nullptr);

// Whether the published payload announces, with the patcher on, a patch
// version other than the one of the last run, while no run is active.
bool announcesNewPatch(const LauncherContext& ctx);

// One payload fetch published into the state, then a posted repaint. Skipped
// (no fetch, no repaint) while another fetch is in progress.
void fetchAndPublish(LauncherContext& ctx, common::http::Client& client);

// Fetches the access document until quitting, with one client of its own;
// each failure leaves one "ACCESS refresh warning: " line in the UI log.
void accessRefreshLoop(LauncherContext& ctx);

}  // namespace launcher
