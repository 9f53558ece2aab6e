/*
 * Exercises launchGame against the fixture's fake shell. The shell counts closes and minimizes,
 * tracks the started game, can return a start error, and can hand the start to shell.realStart.
 * The tests cover a missing executable and a failed start, then the close-or-minimize choice after
 * a successful start. They also start a real child process through platform::startGameProcess with
 * quoted arguments and a relative working folder. Finally they check whether f.ctx->game follows
 * the started game until it ends.
 */
#include "launcher/ui/game_launch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/base/json.h"
#include "launcher/platform/native_window.h"
#include "support/subprocess.h"
#include "support/wait.h"
#include "support/window_model_fixture.h"

namespace launcher::ui {
namespace {

TEST_F(WindowModelTest, LaunchMissingGameAndFailedStart) {
  // Close on launch is on, so the failure paths below show that a failed launch neither closes nor
  // minimizes the window.
  setConfig([](common::Config& c) { c.CloseOnLaunch = true; });
  launchGame(model);
  ASSERT_EQ(f.window.boxes().size(), 1u);
  EXPECT_TRUE(f.window.boxes()[0].text.starts_with("No se encontró el ejecutable del juego:\n"));
  EXPECT_NE(f.window.boxes()[0].text.find("StartGame.exe"), std::string::npos);
  EXPECT_EQ(f.window.boxes()[0].icon, BoxIcon::kError);
  EXPECT_TRUE(shell.games.empty());

  // With StartGame.exe present the search succeeds and the start itself fails. startError makes
  // the shell return code 5, which the message repeats.
  f.dir().Write("StartGame.exe", "game");
  shell.startError = 5;
  launchGame(model);
  ASSERT_EQ(f.window.boxes().size(), 2u);
  EXPECT_EQ(f.window.boxes()[1].text, "Windows no pudo iniciar el juego. Código: 5");
  EXPECT_EQ(shell.closes, 0);
  EXPECT_EQ(shell.minimizes, 0);
}

TEST_F(WindowModelTest, AfterLaunchTheWindowClosesOrMinimises) {
  f.dir().Write("StartGame.exe", "game");
  struct Case {
    bool close, minimize;
    int wantCloses, wantMinimizes;
  };
  // When both flags are set, closing wins: the first case expects one close and no minimize.
  for (Case c : {Case{true, true, 1, 0}, Case{true, false, 1, 0}, Case{false, true, 0, 1},
                 Case{false, false, 0, 0}}) {
    // The fixture and shell persist across the loop, so the counters are reset for each case.
    shell.closes = shell.minimizes = 0;
    setConfig([&](common::Config& cfg) {
      cfg.CloseOnLaunch = c.close;
      cfg.MinimizeOnLaunch = c.minimize;
    });
    launchGame(model);
    EXPECT_EQ(shell.closes, c.wantCloses) << c.close << c.minimize;
    EXPECT_EQ(shell.minimizes, c.wantMinimizes) << c.close << c.minimize;
  }
}

// The stand-in game, copied into the game folder beside the launcher, records
// its words and working folder; the relative record file lands in the
// configured working folder.
TEST_F(WindowModelTest, LaunchStartsTheGameAsARealProcess) {
  std::filesystem::create_directories(f.dir().File("juego"));
  std::string name = testing_support::ExecutableFileName("brightfold_test_child");
  std::filesystem::copy_file(testing_support::SiblingProgram("brightfold_test_child"),
                             f.dir().File("juego") + "/" + name);
  setConfig([&](common::Config& c) {
    c.GameExecutable = name;
    // Quoted words keep their inner spaces, the doubled one included, and lose their quotes, as
    // the expected argument list below shows.
    c.GameArguments = "record \"out file.json\" \"two  words\" plain";
    // The relative folder resolves to the juego folder beside the launcher, which is where the
    // relative record file then appears.
    c.WorkingDirectory = "juego";
  });
  shell.realStart = [this](const GameStart& g) {
    return platform::startGameProcess(g, nullptr, [this](std::string_view l) { f.ctx->log(l); });
  };
  launchGame(model);
  // The streamed text is built only when the assertion fails, so boxes()[0] is read only when a
  // box exists.
  ASSERT_TRUE(f.window.boxes().empty()) << f.window.boxes()[0].text;

  std::string out = f.dir().File("juego") + "/out file.json";
  // Polls up to 200 times at 50 ms each, ten seconds in all, for the record file to appear.
  for (int i = 0; i < 200 && !std::filesystem::exists(out); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The file can exist before the child has finished writing it, so a short pause comes before
  // reading.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto recorded = common::json::Parse(testing_support::ReadAll(out));
  ASSERT_TRUE(recorded.has_value()) << testing_support::ReadAll(out);
  std::vector<std::string> args = (*recorded)["args"].get<std::vector<std::string>>();
  EXPECT_EQ(args, (std::vector<std::string>{"record", "out file.json", "two  words", "plain"}));
  // equivalent compares the resolved paths, so separators or spelling in the recorded folder do
  // not matter.
  EXPECT_TRUE(std::filesystem::equivalent((*recorded)["cwd"].get<std::string>(),
                                          f.dir().File("juego")));
}

// The game a launch started is followed while the launcher stays open, so
// that background patch runs can wait for it; a launcher that closes itself
// follows nothing.
TEST_F(WindowModelTest, ALaunchedGameIsFollowedUntilItEnds) {
  f.dir().Write("StartGame.exe", "game");
  setConfig([&](common::Config& c) { c.CloseOnLaunch = true; });
  launchGame(model);
  // With CloseOnLaunch on, the start succeeds but nothing follows the game afterwards.
  EXPECT_FALSE(f.ctx->game.running()) << "a launcher that closes followed its game";
  setConfig([&](common::Config& c) { c.CloseOnLaunch = false; });
  launchGame(model);
  EXPECT_TRUE(f.ctx->game.running());
  EXPECT_TRUE(f.Log().find("PATCH game started; background runs wait until it ends") !=
              std::string::npos)
      << f.Log();
  // Ending the shell's game takes effect at once: running() turns false with no wait.
  shell.game.End();
  EXPECT_FALSE(f.ctx->game.running());
}

// The platform's own start: the process is followed until it has ended.
TEST_F(WindowModelTest, TheStartedProcessIsRunningUntilItExits) {
  std::filesystem::create_directories(f.dir().File("juego"));
  std::string name = testing_support::ExecutableFileName("brightfold_test_child");
  std::filesystem::copy_file(testing_support::SiblingProgram("brightfold_test_child"),
                             f.dir().File("juego") + "/" + name);
  // The data file sits inside juego and is passed by its full path.
  const std::string data = f.dir().Write("juego/data.pak", "datos");
  const std::string release = f.dir().File("release.marker");
  setConfig([&](common::Config& c) {
    c.GameExecutable = name;
    // hold receives the data file and two marker paths. The test waits for held.marker to exist
    // before checking running(). It then creates release.marker and waits for the game to end.
    c.GameArguments = "hold \"" + data + "\" \"" + f.dir().File("held.marker") + "\" \"" +
                      release + "\"";
    c.WorkingDirectory = "juego";
  });
  shell.realStart = [this](const GameStart& g) {
    return platform::startGameProcess(g, nullptr, [this](std::string_view l) { f.ctx->log(l); });
  };
  launchGame(model);
  ASSERT_TRUE(f.window.boxes().empty()) << f.window.boxes()[0].text;
  ASSERT_TRUE(testing_support::WaitUntil(
      [&] { return std::filesystem::exists(f.dir().File("held.marker")); }));
  EXPECT_TRUE(f.ctx->game.running());
  f.dir().Write("release.marker", "");
  EXPECT_TRUE(testing_support::WaitUntil([&] { return !f.ctx->game.running(); }));
}

}  // namespace
}  // namespace launcher::ui
