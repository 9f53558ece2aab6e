/*
 * Checks the launcher's start-up in two ways. The first test runs runLauncherWindow with a window
 * that only records the calls it gets, and expects this order: the window is created with the
 * saved display mode and a ready background, then the start-up callback runs after the background
 * log line, and the message loop comes last. The second test runs the built program with --version
 * and no display variables, and checks its exit status 0 and its single output line.
 */
#include "launcher/app.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/display/display.h"
#include "launcher/platform/bitmap.h"
#include "launcher/platform/native_window.h"
#include "support/launcher_fixture.h"
#include "support/scoped_env.h"
#include "support/subprocess.h"

namespace launcher::ui {
namespace {

using testing_support::LauncherFixture;

// A window that records the start-up steps instead of showing anything.
class StepWindow : public platform::NativeWindow {
 public:
  // Keeps a reference to the caller's vector, so the vector must outlive the window. Each
  // recording member appends one string to it, in call order.
  explicit StepWindow(std::vector<std::string>& steps) : steps_(steps) {}
  void invalidate() override {}
  void postRepaint() override {}
  void box(std::string_view, std::string_view, BoxIcon) override {}
  void exitProcess(int) override {}
  void close() override {}
  void minimize() override {}
  ScreenSize screenSize() override { return {1920, 1080}; }
  GameStartResult startGame(const GameStart&) override { return nullptr; }
  void openExternal(std::string_view) override {}
  void create(WindowModel& model, const std::function<const Background&()>& picture) override {
    // Records the window mode the model holds at creation, and whether the background callback
    // already yields a bitmap. The expected first step therefore fails if the background was not
    // decoded before the window was created.
    steps_.push_back("create mode=" + std::to_string(model.st.overlay.selectedWindowMode) +
                     (picture().bitmap ? " bitmap" : " no-bitmap"));
  }
  void runMessageLoop() override { steps_.push_back("loop"); }

 private:
  std::vector<std::string>& steps_;
};

TEST(LauncherStartup, WindowBeforeBackgroundWorkThenTheLoop) {
  LauncherFixture f;
  // The display settings written here are what create later reads; the expected step needs
  // selectedWindowMode to come back as 1.
  ASSERT_TRUE(common::WriteGameDisplay(f.ctx->layout.LauncherOption, 7, 1, "", 0));
  std::vector<std::string> steps;
  StepWindow window(steps);
  PreparingBackground background(f.ctx->layout.Dir, platform::createDIBBitmap);
  runLauncherWindow(*f.ctx, window, background, [&](LauncherContext&) {
    // Looking for the background's load line in the log proves that loading had finished before
    // the start-up work began.
    bool logged = f.Log().find("OK: Vedeze background loaded 1440x900") != std::string::npos;
    steps.push_back(logged ? "startup after background log" : "startup");
  });
  EXPECT_EQ(steps, (std::vector<std::string>{"create mode=1 bitmap",
                                             "startup after background log", "loop"}));
  EXPECT_EQ(f.ctx->state.quitting.load(), 1);
}

// Asked for its version, the launcher answers and ends: no window, so it
// works on a machine without a display too.
TEST(LauncherStartup, VersionPrintsWithoutAWindow) {
  testing_support::ScopedEnv env;
  env.Set("DISPLAY", std::nullopt);
  env.Set("WAYLAND_DISPLAY", std::nullopt);
  testing_support::RunResult r =
      testing_support::RunProgram(testing_support::LauncherProgram(), {"--version"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The C runtime of the Windows build writes its line end as CR LF.
  EXPECT_TRUE(r.out == "Brightfold Launcher 1.3.1\n" || r.out == "Brightfold Launcher 1.3.1\r\n")
      << r.out;
}

}  // namespace
}  // namespace launcher::ui
