#include "launcher/state/refresh.h"

#include <algorithm>
#include <chrono>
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

// Sleeps one second at a time, at most seconds times, until quitting.
void SleepUnlessQuitting(LauncherContext& ctx, int64_t seconds) {
  for (int64_t i = 0; i < seconds && ctx.state.quitting.load() == 0; ++i) ctx.clock.SleepFor(1s);
}

// The loops keep the last good configuration when the file cannot be used.
void ReloadConfig(LauncherContext& ctx) {
  if (auto config = ctx.reloadConfig()) ctx.state.setConfig(std::move(*config));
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
  std::optional<common::os::Clock::TimePoint> lastRunEnd;
  bool waitLogged = false;
  while (ctx.state.quitting.load() == 0) {
    fetchAndPublish(ctx, *client);
    if (runAnnouncedPatch && announcesNewPatch(ctx)) {
      const std::string announced = common::Sprintf(
          "PATCH new version announced version=%s last_run=%s",
          ctx.state.snapshot().payload->Patcher.Version, ctx.patch.runPatchVersion());
      const auto now = ctx.clock.Now();
      if (lastRunEnd && now - *lastRunEnd < kBackgroundRunSpacing) {
        if (!waitLogged) {
          const auto wait = std::chrono::ceil<std::chrono::seconds>(
              *lastRunEnd + kBackgroundRunSpacing - now);
          ctx.log(common::Sprintf("%s; background run held back %d s (at most one every %d s)",
                                  announced, wait.count(),
                                  std::chrono::seconds(kBackgroundRunSpacing).count()));
          waitLogged = true;
        }
      } else {
        ctx.log(announced);
        runAnnouncedPatch();
        lastRunEnd = ctx.clock.Now();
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
    SleepUnlessQuitting(ctx, kAccessRefreshSeconds);
  }
}

}  // namespace launcher
