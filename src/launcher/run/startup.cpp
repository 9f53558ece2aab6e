#include "launcher/run/startup.h"

#include <thread>

#include "launcher/run/patch_run.h"
#include "launcher/run/self_update_flow.h"
#include "launcher/state/refresh.h"

namespace launcher {

void startupTask(LauncherContext& ctx) {
  removeStaleHelperCopies(ctx);
  runPatchUpdate(ctx, /*interactive=*/false);
  std::thread([&ctx] { accessRefreshLoop(ctx); }).detach();
  refreshLoop(ctx, [&ctx] { runPatchUpdate(ctx, /*interactive=*/false); });
}

void startStartupTask(LauncherContext& ctx) {
  std::thread([&ctx] { startupTask(ctx); }).detach();
}

}  // namespace launcher
