#pragma once
// What the window-behaviour tests share: a window shell without a desktop
// and a model over a launcher context with a private stand-in CMS.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/ui/clicks.h"
#include "launcher/ui/window_model.h"
#include "support/fake_game.h"
#include "support/launcher_fixture.h"

namespace launcher::ui {

// The shell without a desktop: records what the clicks ask of it; a game it
// starts runs until game.End(). A test may route startGame to the real
// platform start.
class FakeShell : public WindowShell {
 public:
  void close() override { ++closes; }
  void minimize() override { ++minimizes; }
  ScreenSize screenSize() override { return screen; }
  GameStartResult startGame(const GameStart& start) override {
    games.push_back(start);
    if (realStart) return realStart(start);
    if (startError) return std::unexpected(*startError);
    return game.Started();
  }
  void openExternal(std::string_view url) override { opened.emplace_back(url); }

  int closes = 0;
  int minimizes = 0;
  ScreenSize screen{1920, 1080};
  std::vector<GameStart> games;
  std::optional<int64_t> startError;
  testing_support::FakeGame game;
  std::function<GameStartResult(const GameStart&)> realStart;
  std::vector<std::string> opened;
};

class WindowModelTest : public ::testing::Test {
 protected:
  WindowModelTest() {
    model.update = [this] { ++updates; };
    model.startTask = [this](std::function<void()> work) { tasks.push_back(std::move(work)); };
  }

  void click(int64_t x, int64_t y) { handleClick(model, x, y); }
  void openOverlay() {
    if (!model.st.overlay.settingsOpen) click(1260, 10);
    ASSERT_TRUE(model.st.overlay.settingsOpen);
  }
  common::LauncherPayload openPayload() {
    common::LauncherPayload p;
    p.OK = true;
    p.Access.Status = "open";
    p.Access.PlayEnabled = true;
    return p;
  }
  void setConfig(const std::function<void(common::Config&)>& change) {
    common::Config c = *f.ctx->state.config();
    change(c);
    f.ctx->state.setConfig(c);
  }
  int warnings() const {
    std::string log = f.Log();
    int n = 0;
    for (size_t at = log.find("WARNING:"); at != std::string::npos; at = log.find("WARNING:", at + 1))
      ++n;
    return n;
  }

  testing_support::LauncherFixture f;
  FakeShell shell;
  WindowModel model{*f.ctx, shell};
  std::vector<std::function<void()>> tasks;
  int updates = 0;  // ACTUALIZAR's action, counted when a task runs it
};

}  // namespace launcher::ui
