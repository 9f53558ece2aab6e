// A player's game folder whose path has Spanish letters. On Windows a path
// that went through the ANSI code page instead of UTF-8 names another file
// (or none), so patching, JUGAR, APLICAR and the log all run there. The
// Windows suite runs under a Spanish locale (code page 1252), where "ó" in
// the wrong conversion is two other letters.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/base/json.h"
#include "common/display/display.h"
#include "common/os/file.h"
#include "common/os/file_info.h"
#include "common/os/fs_path.h"
#include "common/os/path.h"
#include "launcher/platform/native_window.h"
#include "launcher/run/patch_run.h"
#include "launcher/state/patch_state.h"
#include "launcher/ui/background.h"
#include "launcher/ui/image.h"
#include "launcher/ui/clicks.h"
#include "launcher/ui/display_settings.h"
#include "launcher/ui/game_launch.h"
#include "launcher/ui/window_model.h"
#include "support/launcher_fixture.h"
#include "support/subprocess.h"
#include "support/wait.h"

namespace launcher {
namespace {

using common::os::PathFromUtf8;
using testing_support::LauncherFixture;
using testing_support::ReadAll;

constexpr std::string_view kFolder = "Juegos/Edición Año Nuevo/Canción del Norte";

// The window's shell without a desktop; JUGAR reaches the real platform start.
class PlatformShell : public ui::WindowShell {
 public:
  explicit PlatformShell(LauncherFixture& f) : f_(f) {}
  void close() override {}
  void minimize() override {}
  ui::ScreenSize screenSize() override { return {1600, 900}; }
  ui::GameStartResult startGame(const ui::GameStart& game) override {
    return platform::startGameProcess(game, nullptr, [this](std::string_view l) { f_.ctx->log(l); });
  }
  void openExternal(std::string_view) override {}

 private:
  LauncherFixture& f_;
};

class SpanishFolderTest : public ::testing::Test {
 protected:
  SpanishFolderTest() { model.startTask = [](std::function<void()> work) { work(); }; }

  LauncherFixture f{nullptr, kFolder};
  PlatformShell shell{f};
  ui::WindowModel model{*f.ctx, shell};
};

// The demo client patched into the folder, the UI log written beside it.
TEST_F(SpanishFolderTest, PatchRunFillsTheClientAndWritesTheLog) {
  ASSERT_TRUE(f.cms.ready()) << f.cms.failure();
  ASSERT_NE(f.dir().path().find("Edición Año Nuevo"), std::string::npos);
  runPatchUpdate(*f.ctx, false);
  patchUIState s = f.ctx->patch.snapshot();
  EXPECT_EQ(f.ctx->patch.patchGate.load(), patchGateReady) << s.Message << "\n" << s.LastError;
  for (const char* file : {"Config/Version.ini", "Data/Sound.pak", "Readme.txt"}) {
    EXPECT_EQ(ReadAll(f.dir().File(file)), ReadAll(f.cms.site() + "/client/" + file)) << file;
  }
  std::string log = f.Log();
  EXPECT_NE(log.find("PATCH OK version="), std::string::npos) << log;
  EXPECT_EQ(log.find("PATCH config warning"), std::string::npos) << log;
}

// JUGAR: the game, itself named with Spanish letters, starts in its working
// folder with its arguments, one of them Spanish too.
TEST_F(SpanishFolderTest, PlayStartsTheGameWithItsArguments) {
  std::string game_dir = f.dir().File("Juego");
  ASSERT_TRUE(common::os::MakeDirs(game_dir));
  std::string name = testing_support::ExecutableFileName("Canción");
  std::filesystem::copy_file(
      PathFromUtf8(testing_support::SiblingProgram("brightfold_test_child")),
      PathFromUtf8(common::os::JoinPath(game_dir, name)));
  common::Config c = *f.ctx->state.config();
  c.GameExecutable = name;  // in the working folder
  c.GameArguments = "record \"registro año.json\" \"Año Nuevo\" -señal";
  c.WorkingDirectory = "Juego";
  f.ctx->state.setConfig(c);

  ui::launchGame(model);
  ASSERT_TRUE(f.window.boxes().empty()) << f.window.boxes()[0].text;
  std::string out = common::os::JoinPath(game_dir, "registro año.json");
  // Parsable only once written whole.
  testing_support::WaitUntil([&] { return common::json::Parse(ReadAll(out)).has_value(); });
  auto recorded = common::json::Parse(ReadAll(out));
  ASSERT_TRUE(recorded.has_value()) << ReadAll(out);
  EXPECT_EQ((*recorded)["args"].get<std::vector<std::string>>(),
            (std::vector<std::string>{"record", "registro año.json", "Año Nuevo", "-señal"}));
  auto same = common::os::SameFile((*recorded)["cwd"].get<std::string>(), game_dir);
  EXPECT_TRUE(same.has_value() && *same) << (*recorded)["cwd"].get<std::string>();
}

// The settings opened and APLICAR: LauncherOption.if read (its account kept)
// and written in the folder, with its .bak and the preference beside it.
TEST_F(SpanishFolderTest, ApplyWritesLauncherOption) {
  ASSERT_TRUE(common::WriteGameDisplay(f.ctx->layout.LauncherOption, 7, 0, "cuenta", 3));
  ui::loadDisplayState(model);
  model.st.overlay.selectedResolution = 4;
  model.st.overlay.selectedWindowMode = 1;
  ui::applyDisplay(model);
  ASSERT_EQ(f.window.boxes().size(), 1u);
  EXPECT_EQ(f.window.boxes()[0].icon, BoxIcon::kInformation) << f.window.boxes()[0].text;
  EXPECT_EQ(ReadAll(f.dir().File("LauncherOption.if")),
            "DevModeIndex:4\r\nWindowMode:1\r\nID:cuenta\r\nLanguage:3\r\n");
  EXPECT_EQ(ReadAll(f.dir().File("LauncherOption.if.bak")),
            "DevModeIndex:7\r\nWindowMode:0\r\nID:cuenta\r\nLanguage:3\r\n");
  EXPECT_NE(ReadAll(f.dir().File("BrightfoldDisplay.json")), "<missing>");
}

// The background picture the operator put beside the launcher.
TEST_F(SpanishFolderTest, BackgroundOverrideIsRead) {
  ui::Image picture{2, 1, std::vector<uint8_t>(8, 0xFF)};
  std::string assets = common::os::JoinPath(f.ctx->layout.Dir, common::kAssetsFolderName);
  ASSERT_TRUE(common::os::MakeDirs(assets));
  std::string path = common::os::JoinPath(assets, ui::kBackgroundFile);
  ASSERT_TRUE(ui::WritePNG(picture, path));
  ui::LoadedBackground loaded = ui::loadBackgroundImage(f.ctx->layout.Dir, [](std::string_view) {});
  EXPECT_EQ(loaded.source, path);
  EXPECT_EQ(loaded.image.width, 2);
}

}  // namespace
}  // namespace launcher
