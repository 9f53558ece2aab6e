#include "launcher/app.h"

#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>

#include "common/base/version.h"
#include "common/config/config.h"
#include "common/config/install_layout.h"
#include "launcher/platform/bitmap.h"
#include "launcher/platform/font_warmup.h"
#include "launcher/run/patch_run.h"
#include "launcher/run/startup.h"
#include "launcher/selfupdate/helper.h"
#include "launcher/ui/display_settings.h"

namespace launcher {

void runLauncherWindow(LauncherContext& ctx, platform::NativeWindow& window,
                       ui::PreparingBackground& background,
                       const std::function<void(LauncherContext&)>& startStartup) {
  const ui::LogFn log = [&ctx](std::string_view line) { ctx.log(line); };
  ui::WindowModel model{ctx, window, [&ctx] { runPatchUpdate(ctx, /*interactive=*/true); }};
  ui::loadDisplayState(model);
  // The first frame's fonts load beside the picture while the window is made.
  std::future<std::unique_ptr<platform::FontWarmup>> fonts =
      std::async(std::launch::async, [frame = ui::paintInput(model, nullptr)] {
        return platform::FontWarmup::Paint(frame);
      });
  auto picture = [&]() -> const ui::Background& {
    const ui::Background& b = background.finish(log);
    if (fonts.valid()) fonts.get()->adopt();
    return b;
  };
  window.create(model, picture);
  // Whatever the window did: the picture's log line before the startup task.
  picture();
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
  // The picture decodes while the toolkit starts and the window is made.
  auto background =
      std::make_unique<ui::PreparingBackground>(layout.Dir, platform::createDIBBitmap);
  std::unique_ptr<platform::NativeWindow> made = platform::NativeWindow::Make();
  if (!made) return 1;  // the reason is on standard error; the picture's thread is waited for
  // Window object, picture and context are deliberately leaked: background
  // tasks may still use them when the process ends below.
  platform::NativeWindow* window = made.release();
  auto* ctx = new LauncherContext(layout, loaded.config, *window);
  runLauncherWindow(*ctx, *window, *background.release(),
                    [loaded](LauncherContext& c) { startStartupTask(c, loaded); });
  // Background tasks are not waited for, and no static destructor runs
  // under them.
  std::_Exit(0);
}

}  // namespace launcher
