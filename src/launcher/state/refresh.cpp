#include "launcher/state/refresh.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "common/base/format.h"
#include "common/base/text.h"
#include "common/cms/access.h"
#include "common/cms/payload.h"
#include "launcher/state/refresh_interval.h"

namespace launcher {
namespace {

using namespace std::chrono_literals;

// Sleeps one second at a time, at most seconds times, until quitting or,
// when given, until wake() is true.
void SleepUnlessQuitting(LauncherContext& ctx, int64_t seconds,
                         const std::function<bool()>& wake = nullptr) {
  for (int64_t i = 0; i < seconds && ctx.state.quitting.load() == 0; ++i) {
    if (wake && wake()) return;
    ctx.clock.SleepFor(1s);
  }
}

// Why a background run is due, as the start of its log line: a patch
// announced, or a run that stopped at a file in use; nullopt when none is.
std::optional<std::string> BackgroundRunDue(const LauncherContext& ctx) {
  if (announcesNewPatch(ctx)) {
    return common::Sprintf("PATCH new version announced version=%s last_run=%s",
                           ctx.state.snapshot().payload->Patcher.Version,
                           ctx.patch.runPatchVersion());
  }
  if (ctx.patch.fileInUse.load() != 0) {
    return std::string("PATCH retry of the last run, which found a file in use");
  }
  return std::nullopt;
}

// The loops keep the last good configuration when the file cannot be used.
void ReloadConfig(LauncherContext& ctx) {
  if (auto config = ctx.reloadConfig()) ctx.state.setConfig(std::move(*config));
}

// The patch version the published payload announces, trimmed.
std::string AnnouncedVersion(const LauncherContext& ctx) {
  StateSnapshot s = ctx.state.snapshot();
  return s.payload ? std::string(common::TrimSpace(s.payload->Patcher.Version)) : std::string();
}

// When the payload refresh starts a background run: what is due, the game
// this launcher started, and the schedule of the runs before. Lives on the
// loop's task.
class BackgroundRuns {
 public:
  BackgroundRuns(LauncherContext& ctx, const std::function<void()>& run) : ctx_(ctx), run_(run) {}

  // After each fetch: runs what is due, or logs once why it waits.
  void afterFetch();
  // Whether the game a due run waits for has ended, so the wait for the next
  // fetch ends now.
  bool gameEnded() { return waitsForGame_ && !ctx_.game.running(); }
  // A run has just ended (a background one, or the start-up run the loop
  // follows): one that left the client on an older version than announced
  // is tried again after its pause, which is logged.
  void runEnded(bool background);

 private:
  LauncherContext& ctx_;
  const std::function<void()>& run_;
  BackgroundRunSchedule schedule_;
  bool spacingLogged_ = false;
  bool waitsForGame_ = false;
};

void BackgroundRuns::runEnded(bool background) {
  std::optional<std::string> stale;
  if (announcesNewPatch(ctx_)) stale = AnnouncedVersion(ctx_);
  if (auto pause = schedule_.runEnded(ctx_.clock.Now(), background, stale)) {
    ctx_.log(common::Sprintf(
        "PATCH installed version=%s while the payload announces %s (a cache may still serve the "
        "older manifest); trying again in %d s",
        ctx_.patch.runPatchVersion(), *stale, std::chrono::seconds(*pause).count()));
  }
}

void BackgroundRuns::afterFetch() {
  // While a run is at work (ACTUALIZAR's) nothing is decided: it may leave a
  // run due, or do what was.
  if (ctx_.patch.patchRunning.load() != 0) return;
  std::optional<std::string> due = BackgroundRunDue(ctx_);
  if (!due) {
    waitsForGame_ = false;
    return;
  }
  if (ctx_.game.running()) {
    if (!waitsForGame_) ctx_.log(*due + "; background run held back while the game runs");
    waitsForGame_ = true;
    return;
  }
  // The game's end starts the run that waited for it at once.
  if (!waitsForGame_) {
    if (auto hold = schedule_.hold(ctx_.clock.Now(), AnnouncedVersion(ctx_))) {
      // A retry's pause was logged when its run ended.
      if (!spacingLogged_ && !hold->retry) {
        ctx_.log(common::Sprintf("%s; background run held back %d s (at most one every %d s)",
                                 *due, hold->left.count(),
                                 std::chrono::seconds(kBackgroundRunSpacing).count()));
      }
      spacingLogged_ = true;
      return;
    }
  }
  ctx_.log(waitsForGame_ ? *due + "; the game has ended" : *due);
  run_();
  runEnded(/*background=*/true);
  spacingLogged_ = false;
  waitsForGame_ = false;
}

}  // namespace

void fetchAndPublish(LauncherContext& ctx, common::http::Client& client) {
  int32_t idle = 0;
  if (!ctx.state.fetchBusy.compare_exchange_strong(idle, 1)) return;
  ReloadConfig(ctx);
  auto config = ctx.state.config();
  auto payload = common::FetchPayload(client, *config);
  if (!payload) {
    ctx.state.publishPayloadError(payload.error());
  } else {
    int64_t seconds = payload->UI.RefreshSeconds;
    ctx.state.publishPayload(std::move(*payload));
    if (takesRefreshSeconds(seconds)) ctx.state.refreshSeconds.store(seconds);
  }
  ctx.state.fetchBusy.store(0);
  ctx.window.postRepaint();
}

bool announcesNewPatch(const LauncherContext& ctx) {
  if (ctx.patch.patchRunning.load() != 0) return false;
  StateSnapshot s = ctx.state.snapshot();
  if (!s.payloadOK || !s.payload || !s.payload->Patcher.Enabled) return false;
  const std::string_view announced = common::TrimSpace(s.payload->Patcher.Version);
  return !announced.empty() && announced != common::TrimSpace(ctx.patch.runPatchVersion());
}

void refreshLoop(LauncherContext& ctx, const std::function<void()>& runAnnouncedPatch) {
  auto client = ctx.newClient(std::nullopt);
  BackgroundRuns runs(ctx, runAnnouncedPatch);
  // The start-up run has just ended: one that left an older version than
  // announced is tried again after the first pause, not at once.
  if (runAnnouncedPatch) runs.runEnded(/*background=*/false);
  while (ctx.state.quitting.load() == 0) {
    fetchAndPublish(ctx, *client);
    if (runAnnouncedPatch) runs.afterFetch();
    SleepUnlessQuitting(ctx, std::max<int64_t>(ctx.state.refreshSeconds.load(), 15),
                        [&runs] { return runs.gameEnded(); });
  }
}

void accessRefreshLoop(LauncherContext& ctx) {
  auto client = ctx.newClient(std::nullopt);
  while (ctx.state.quitting.load() == 0) {
    ReloadConfig(ctx);
    auto config = ctx.state.config();
    auto access = common::FetchAccessControl(*client, *config);
    if (!access) {
      ctx.log("ACCESS refresh warning: " + access.error().message());
    } else {
      ctx.state.publishAccess(std::move(*access));
      ctx.window.invalidate();
    }
    SleepUnlessQuitting(ctx, kAccessRefreshSeconds);
  }
}

}  // namespace launcher
