#include "launcher/state/refresh.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "common/base/format.h"
#include "common/base/text.h"
#include "common/cms/access.h"
#include "common/cms/payload.h"

namespace launcher {
namespace {

using namespace std::chrono_literals;

// Sleeps one second at a time, at most seconds times, until quitting.
void SleepUnlessQuitting(LauncherContext& ctx, int64_t seconds) {
  for (int64_t i = 0; i < seconds && ctx.state.quitting.load() == 0; ++i) ctx.clock.SleepFor(1s);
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

// Tells schedule that a run has just ended; when it left the client on
// another version than announced, logs when it is tried again.
void NoteRunEnd(LauncherContext& ctx, BackgroundRunSchedule& schedule, bool background) {
  std::optional<std::string> stale;
  if (announcesNewPatch(ctx)) stale = AnnouncedVersion(ctx);
  if (auto pause = schedule.runEnded(ctx.clock.Now(), background, stale)) {
    ctx.log(common::Sprintf(
        "PATCH installed version=%s while the payload announces %s (a cache may still serve the "
        "older manifest); trying again in %d s",
        ctx.patch.runPatchVersion(), *stale, std::chrono::seconds(*pause).count()));
  }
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
    if (seconds >= 15 && seconds <= 300) ctx.state.refreshSeconds.store(seconds);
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
  BackgroundRunSchedule schedule;
  // The start-up run has just ended: one that left an older version than
  // announced is tried again after the first pause, not at once.
  NoteRunEnd(ctx, schedule, /*background=*/false);
  bool waitLogged = false;
  while (ctx.state.quitting.load() == 0) {
    fetchAndPublish(ctx, *client);
    if (runAnnouncedPatch && announcesNewPatch(ctx)) {
      const std::string version = AnnouncedVersion(ctx);
      const std::string announced = common::Sprintf(
          "PATCH new version announced version=%s last_run=%s", version, ctx.patch.runPatchVersion());
      if (auto hold = schedule.hold(ctx.clock.Now(), version)) {
        // A retry's pause was logged when its run ended.
        if (!waitLogged && !hold->retry) {
          ctx.log(common::Sprintf("%s; background run held back %d s (at most one every %d s)",
                                  announced, hold->left.count(),
                                  std::chrono::seconds(kBackgroundRunSpacing).count()));
        }
        waitLogged = true;
      } else {
        ctx.log(announced);
        runAnnouncedPatch();
        NoteRunEnd(ctx, schedule, /*background=*/true);
        waitLogged = false;
      }
    }
    SleepUnlessQuitting(ctx, std::max<int64_t>(ctx.state.refreshSeconds.load(), 15));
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
    SleepUnlessQuitting(ctx, 5);
  }
}

}  // namespace launcher
