#include "launcher/app.h"

#include <cstdio>
#include <cstdlib>

#include "common/base/version.h"
#include "common/config/config.h"
#include "common/config/install_layout.h"
#include "launcher/platform/bitmap.h"
#include "launcher/run/patch_run.h"
#include "launcher/run/startup.h"
#include "launcher/selfupdate/helper.h"
#include "launcher/ui/display_settings.h"

namespace launcher {

void runLauncherWindow(LauncherContext& ctx, platform::NativeWindow& window,
                       const ui::BitmapFactory& makeBitmap,
                       const std::function<void(LauncherContext&)>& startStartup) {
  ui::Background background = ui::prepareBackground(
      ctx.layout.Dir, makeBitmap, [&ctx](std::string_view line) { ctx.log(line); });
  ui::WindowModel model{ctx, window, [&ctx] { runPatchUpdate(ctx, /*interactive=*/true); }};
  ui::loadDisplayState(model);
  window.create(model, background);
  startStartup(ctx);
  window.runMessageLoop();
  ctx.state.quitting.store(1);
}

int launcherMain(const std::vector<std::string>& args) {
  // A helper copy swapping the executable does that and nothing else: no
  // configuration, no window, no background work.
  if (auto code = handleSelfUpdateHelperMode(args)) return *code;
  // Asked by operators and scripts: the version, and no window (a machine
  // without a display included). The Windows build has no console to print
  // to unless its output is redirected; brightfold-tool launcher-info reads
  // a build's version from its file instead.
  if (args.size() == 1 && args[0] == "--version") {
    std::printf("Brightfold Launcher %.*s\n", static_cast<int>(common::LauncherVersion.size()),
                common::LauncherVersion.data());
    return 0;
  }

  // A refused configuration is not fatal: the launcher runs on the sound
  // source that came next (never on part of the refused one), and the
  // startup task reports it.
  common::InstallLayout layout = common::RunningInstallLayout();
  common::LoadedConfig loaded = common::LoadConfig(layout.ConfigFile);
  // Window object and context are deliberately leaked: background tasks may
  // still use them when the process ends below.
  platform::NativeWindow* window = platform::NativeWindow::Make().release();
  auto* ctx = new LauncherContext(layout, loaded.config, *window);
  runLauncherWindow(*ctx, *window, platform::createDIBBitmap,
                    [loaded](LauncherContext& c) { startStartupTask(c, loaded); });
  // Background tasks are not waited for, and no static destructor runs
  // under them.
  std::_Exit(0);
}

}  // namespace launcher
