// What each step of the launcher's start-up costs on its own, for
// bench/startup_bench.sh: the program's calls one after the other on one
// thread (the program runs the picture and the fonts beside the window), each
// timed with a steady clock, one line per step. The first paint is timed
// off-screen before the window exists (fonts and texts met for the first
// time), then once more warm; the window is then made, shown and painted,
// and the program ends without a message loop.
//
//   startup_steps          from a folder with a BrightfoldLauncher.json

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <type_traits>

#include "common/config/config.h"
#include "common/config/install_layout.h"
#include "launcher/platform/bitmap.h"
#include "launcher/platform/font_warmup.h"
#include "launcher/platform/native_window.h"
#include "launcher/state/launcher_context.h"
#include "launcher/ui/background.h"
#include "launcher/ui/display_settings.h"
#include "launcher/ui/paint.h"
#include "launcher/ui/window_model.h"

namespace {

using Clock = std::chrono::steady_clock;

class Steps {
 public:
  template <typename F>
  auto time(const char* name, F&& step) {
    const Clock::time_point start = Clock::now();
    if constexpr (std::is_void_v<decltype(step())>) {
      step();
      print(name, start);
    } else {
      auto out = step();
      print(name, start);
      return out;
    }
  }
  void total() const {
    std::printf("%-28s %8.2f ms\n", "total", ms(first_, Clock::now()));
    std::fflush(stdout);
  }

 private:
  static double ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
  }
  void print(const char* name, Clock::time_point start) const {
    std::printf("%-28s %8.2f ms\n", name, ms(start, Clock::now()));
  }
  Clock::time_point first_ = Clock::now();
};

}  // namespace

int main() {
  using namespace launcher;
  Steps steps;
  common::InstallLayout layout = steps.time("configuration", [] {
    return common::RunningInstallLayout();
  });
  common::LoadedConfig loaded =
      steps.time("configuration file", [&] { return common::LoadConfig(layout.ConfigFile); });
  platform::NativeWindow* window =
      steps.time("toolkit", [] { return platform::NativeWindow::Make().release(); });
  if (window == nullptr) return 1;
  auto* ctx = new LauncherContext(layout, loaded.config, *window);
  ui::LoadedBackground picture = steps.time("picture: decode", [&] {
    return ui::loadBackgroundImage(layout.Dir, [](std::string_view) {});
  });
  ui::Background background;
  background.bitmap =
      steps.time("picture: bitmap", [&] { return platform::createDIBBitmap(picture.image); });
  background.image = std::move(picture.image);
  steps.time("picture: log line", [&] { ctx->log("OK: Vedeze background loaded (bench)"); });
  ui::WindowModel model{*ctx, *window, [] {}};
  steps.time("display state", [&] { ui::loadDisplayState(model); });
  std::unique_ptr<platform::FontWarmup> fonts = steps.time("first paint, off-screen", [&] {
    return platform::FontWarmup::Paint(ui::paintInput(model, &background));
  });
  steps.time("second paint, off-screen",
             [&] { platform::FontWarmup::Paint(ui::paintInput(model, &background)); });
  steps.time("window made, shown, painted", [&] {
    window->create(model, [&]() -> const ui::Background& {
      fonts->adopt();
      return background;
    });
  });
  steps.total();
  std::_Exit(0);
}
