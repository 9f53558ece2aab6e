// FIFOs where the launcher keeps its own files (a player's mistake, or a
// program that left them): nothing waits on them, they count as absent, and
// APLICAR does not replace them. An open for reading of a FIFO without a
// writer would wait for ever, on the window's thread at start.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/os/file.h"
#include "common/os/file_info.h"
#include "common/os/path.h"
#include "launcher/app.h"
#include "launcher/platform/bitmap.h"
#include "launcher/platform/native_window.h"
#include "launcher/ui/background.h"
#include "launcher/ui/clicks.h"
#include "launcher/ui/display_settings.h"
#include "launcher/ui/game_launch.h"
#include "launcher/ui/window_model.h"
#include "support/launcher_fixture.h"

namespace launcher {
namespace {

using testing_support::LauncherFixture;

// A window that shows nothing; create() notes the display state it was given.
class QuietWindow : public platform::NativeWindow {
 public:
  void invalidate() override {}
  void postRepaint() override {}
  void box(std::string_view, std::string_view, BoxIcon) override {}
  void exitProcess(int) override {}
  void close() override {}
  void minimize() override {}
  ui::ScreenSize screenSize() override { return {1920, 1080}; }
  ui::GameStartResult startGame(const ui::GameStart&) override { return nullptr; }
  void openExternal(std::string_view) override {}
  void create(ui::WindowModel& model,
              const std::function<const ui::Background&()>&) override {
    windowMode = model.st.overlay.selectedWindowMode;
  }
  void runMessageLoop() override {}

  int64_t windowMode = -1;
};

// fn on its own thread; false when it has not returned after 20 seconds.
// Then a writer opens and closes each FIFO, which ends a read waiting on it,
// so that the thread does not outlive the objects it uses.
bool EndsWithin(std::function<void()> fn, const std::vector<std::string>& fifos) {
  auto done = std::make_shared<std::promise<void>>();
  auto ended = done->get_future();
  std::thread([done, fn = std::move(fn)] {
    fn();
    done->set_value();
  }).detach();
  if (ended.wait_for(std::chrono::seconds(20)) == std::future_status::ready) return true;
  for (int i = 0; i < 100 && ended.wait_for(std::chrono::milliseconds(100)) !=
                                  std::future_status::ready; ++i) {
    for (const std::string& path : fifos) {
      int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    }
  }
  return false;
}

bool IsFifo(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

TEST(SpecialFilesPosixTest, FifosInPlaceOfTheLaunchersFiles) {
  LauncherFixture f;
  const common::InstallLayout& layout = f.ctx->layout;
  std::string assets = common::os::JoinPath(layout.Dir, common::kAssetsFolderName);
  ASSERT_TRUE(common::os::MakeDirs(assets));
  ASSERT_TRUE(common::os::Remove(layout.ConfigFile));
  const std::vector<std::string> fifos = {layout.ConfigFile, layout.LauncherOption,
                                         layout.DisplayPrefs,
                                         common::os::JoinPath(assets, ui::kBackgroundFile)};
  for (const std::string& path : fifos) ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;

  // The configuration: the defaults, and the error the patch run logs.
  std::optional<common::Result<common::Config>> reloaded;
  ASSERT_TRUE(EndsWithin([&] { reloaded = f.ctx->reloadConfig(); }, fifos));
  ASSERT_TRUE(reloaded.has_value());
  ASSERT_FALSE(reloaded->has_value());
  EXPECT_EQ(reloaded->error().message(),
            "no se puede leer " + layout.ConfigFile + ": no es un archivo normal");

  // The start: the embedded background, the display defaults, the loop.
  QuietWindow window;
  ASSERT_TRUE(EndsWithin([&] {
    ui::PreparingBackground background(layout.Dir, platform::createDIBBitmap);
    runLauncherWindow(*f.ctx, window, background, [](LauncherContext&) {});
  }, fifos));
  EXPECT_EQ(window.windowMode, 0);
  EXPECT_NE(f.Log().find("OK: Vedeze background loaded 1440x900 from embedded fallback"),
            std::string::npos)
      << f.Log();

  // APLICAR: refused with the reason, every FIFO still there.
  ui::WindowModel model{*f.ctx, window};
  model.st.overlay.settingsOpen = true;
  model.st.overlay.selectedResolution = 4;
  ASSERT_TRUE(EndsWithin([&] { ui::applyDisplay(model); }, fifos));
  ASSERT_EQ(f.window.boxes().size(), 1u);
  EXPECT_EQ(f.window.boxes()[0].text, "No se pudo guardar LauncherOption.if:\nno se puede escribir " +
                                          layout.LauncherOption + ": no es un archivo normal");
  EXPECT_TRUE(model.st.overlay.settingsOpen);
  for (const std::string& path : fifos) EXPECT_TRUE(IsFifo(path)) << path;
}

}  // namespace
}  // namespace launcher
