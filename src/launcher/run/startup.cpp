/*
 * Runs the startup work on one detached thread: the configuration warning and stale helper
 * cleanup, one non-interactive patch run, then both refresh loops until quitting.
 */
#include "launcher/run/startup.h"

#include <thread>

#include "launcher/run/patch_run.h"
#include "launcher/run/self_update_flow.h"
#include "launcher/state/refresh.h"

namespace launcher {

void reportConfigError(LauncherContext& ctx, const common::LoadedConfig& loaded) {
  if (!loaded.error) return;
  const bool fromFile = loaded.source == common::ConfigSource::kFile;
  ctx.log("CONFIG ERROR: " + loaded.error->message() + "; using " +
          (fromFile ? std::string(common::kConfigFileName) : std::string("defaults")));
  ctx.window.box("La configuración del launcher no es válida y no se usa:\n" +
                     loaded.error->message() + "\n\nEl launcher sigue con " +
                     (fromFile ? "el archivo " + std::string(common::kConfigFileName)
                               : std::string("la configuración predeterminada")) +
                     ".",
                 "Configuración", BoxIcon::kWarning);
}

void startupTask(LauncherContext& ctx, const common::LoadedConfig& atStart) {
  reportConfigError(ctx, atStart);
  removeStaleHelperCopies(ctx);
  runPatchUpdate(ctx, /*interactive=*/false);
  // Both lambdas hold ctx by reference, so the context must outlive these detached threads.
  std::thread([&ctx] { accessRefreshLoop(ctx); }).detach();
  refreshLoop(ctx, [&ctx] { runAnnouncedPatchUpdate(ctx); });
}

void startStartupTask(LauncherContext& ctx, common::LoadedConfig atStart) {
  // atStart is moved into the lambda, so the detached thread keeps its own copy after this call
  // returns.
  std::thread([&ctx, atStart = std::move(atStart)] { startupTask(ctx, atStart); }).detach();
}

}  // namespace launcher
