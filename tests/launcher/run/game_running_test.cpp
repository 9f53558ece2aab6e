// The game first: no background patch run starts while a game this launcher
// started runs, the run that waited starts when it ends, and a file the game
// holds in use costs no second download.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/base/json.h"
#include "common/os/file.h"
#include "common/patcher/partial_download.h"
#include "launcher/platform/native_window.h"
#include "launcher/run/patch_run.h"
#include "launcher/state/refresh.h"
#include "launcher/ui/game_launch.h"
#include "support/contains.h"
#include "support/fake_game.h"
#include "support/file_in_use.h"
#include "support/launcher_fixture.h"
#include "support/subprocess.h"
#include "support/wait.h"
#include "support/window_model_fixture.h"

namespace launcher {
namespace {

using common::json::Value;
using testing_support::Contains;
using testing_support::FakeGame;
using testing_support::FileInUse;
using testing_support::LauncherFixture;
using testing_support::ReadAll;
using testing_support::WaitUntil;

constexpr const char* kTextures = "Data/Textures.pak";
constexpr const char* kTexturesURL = "/patch/files/Data/Textures.pak";
constexpr const char* kNewTextures = "texturas de la versión 2026.12.2";
// What the player reads when the game holds the file the run must replace.
constexpr const char* kInUseText =
    "No se pudo reemplazar Data/Textures.pak: el archivo está en uso por otro programa "
    "(¿el juego sigue abierto?). La descarga se conservó. Se aplicará al cerrar el juego, sin "
    "descargarla de nuevo.";

// The operator's next release: other textures under a new version.
void PublishNewTextures(LauncherFixture& f) {
  ASSERT_TRUE(common::os::WriteFileAtomic(f.cms.site() + "/client/" + kTextures, kNewTextures));
  f.cms.EditJson("site.json", [](Value& s) { s["patch_version"] = "2026.12.2"; });
}

int Occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

long long PayloadFetches(LauncherFixture& f) { return f.cms.Counters()["/api/v1/launcher"]; }

// ACTUALIZAR while the game holds the textures: the run stops at that file
// and says which and why, the old file stays, the verified download stays
// with its record; the next run swaps it in without fetching it again.
TEST(GameRunningTest, AFileInUseEndsTheRunNamingItAndTheNextRunSwapsTheKeptDownload) {
  LauncherFixture f;
  ASSERT_TRUE(f.cms.ready()) << f.cms.failure();
  runPatchUpdate(*f.ctx, false);
  ASSERT_EQ(f.ctx->patch.patchGate.load(), patchGateReady) << f.Log();
  const std::string target = f.dir().File(kTextures);
  const std::string old = ReadAll(target);
  PublishNewTextures(f);
  FileInUse in_use(target);
  if (!in_use.ok()) GTEST_SKIP() << "this system lets no test hold a file in use";

  runPatchUpdate(*f.ctx, true);
  EXPECT_EQ(f.ctx->patch.patchGate.load(), patchGateBlocked);
  patchUIState s = f.ctx->patch.snapshot();
  EXPECT_EQ(s.Message, "Actualización incompleta");
  EXPECT_EQ(s.LastError, kInUseText);
  auto boxes = f.window.boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, kInUseText);
  EXPECT_EQ(boxes[0].icon, BoxIcon::kWarning);
  // The log keeps what the system said, for whoever reads it.
  const std::string log = f.Log();
  EXPECT_TRUE(Contains(log, std::string("PATCH ERROR: ") + kInUseText + " (")) << log;
  EXPECT_TRUE(Contains(log, "Textures.pak.brightfold.bak")) << log;
  EXPECT_EQ(ReadAll(target), old);
  EXPECT_EQ(ReadAll(target + ".brightfold.tmp"), kNewTextures);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(target + ".brightfold.part")));
  const long long downloads = f.cms.Counters()[kTexturesURL];

  in_use.Release();
  runPatchUpdate(*f.ctx, false);
  EXPECT_EQ(f.ctx->patch.patchGate.load(), patchGateReady) << f.Log();
  EXPECT_EQ(ReadAll(target), kNewTextures);
  EXPECT_EQ(f.cms.Counters()[kTexturesURL], downloads) << "the kept download was fetched again";
  EXPECT_TRUE(Contains(f.Log(), std::string("PATCH resumed ") + kTextures + " kept=" +
                                    std::to_string(std::string(kNewTextures).size()) +
                                    " transferred=0"))
      << f.Log();
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(target + ".brightfold.part")));
}

// A patch announced while the game runs waits for it: refresh after refresh
// no run starts, with one log line; the game's end starts the run at once,
// not at the next refresh.
TEST(GameRunningTest, NoBackgroundRunWhileTheGameRunsAndItsEndStartsTheOneThatWaited) {
  LauncherFixture f;
  ASSERT_TRUE(f.cms.ready()) << f.cms.failure();
  runPatchUpdate(*f.ctx, false);
  ASSERT_EQ(f.ctx->patch.patchGate.load(), patchGateReady) << f.Log();
  FakeGame game;
  f.ctx->game.add(game.Started());
  PublishNewTextures(f);

  std::atomic<int> runs{0};
  using TimePoint = common::os::Clock::TimePoint;
  std::atomic<TimePoint::rep> started{0};
  std::thread loop([&] {
    refreshLoop(*f.ctx, [&] {
      started = f.clock.Now().time_since_epoch().count();
      ++runs;
      runAnnouncedPatchUpdate(*f.ctx);
    });
  });
  const long long fetches = PayloadFetches(f);
  const bool refreshed = WaitUntil([&] { return PayloadFetches(f) >= fetches + 5; });
  EXPECT_EQ(runs.load(), 0);
  const auto ended = f.clock.Now();
  game.End();
  const bool ran = WaitUntil([&] {
    return runs.load() == 1 && f.ctx->patch.patchRunning.load() == 0 &&
           Contains(f.Log(), "PATCH OK version=2026.12.2");
  });
  f.ctx->state.quitting = 1;
  loop.join();
  ASSERT_TRUE(refreshed) << f.Log();
  ASSERT_TRUE(ran) << f.Log();

  const std::string log = f.Log();
  EXPECT_EQ(Occurrences(log, "; background run held back while the game runs"), 1) << log;
  EXPECT_EQ(runs.load(), 1);
  EXPECT_LT(TimePoint(TimePoint::duration(started.load())) - ended,
            std::chrono::seconds(f.ctx->state.refreshSeconds.load()))
      << "the run waited for the next refresh";
  EXPECT_EQ(ReadAll(f.dir().File(kTextures)), kNewTextures);
  EXPECT_EQ(f.ctx->patch.patchGate.load(), patchGateReady);
}

// The whole day with the real game stand-in, started by JUGAR and holding
// the textures in use: the patch announced meanwhile starts no run;
// ACTUALIZAR fetches it, finds the file in use and keeps the download; once
// the game has exited the run that waited starts by itself and swaps the
// kept download in: the server sends the file once.
TEST(GameRunningTest, TheGameHoldingATextureWhileAPatchIsAnnounced) {
  LauncherFixture f;
  ASSERT_TRUE(f.cms.ready()) << f.cms.failure();
  runPatchUpdate(*f.ctx, false);
  ASSERT_EQ(f.ctx->patch.patchGate.load(), patchGateReady) << f.Log();

  std::filesystem::create_directories(std::filesystem::u8path(f.dir().File("juego")));
  const std::string name = testing_support::ExecutableFileName("brightfold_test_child");
  std::filesystem::copy_file(testing_support::SiblingProgram("brightfold_test_child"),
                             std::filesystem::u8path(f.dir().File("juego") + "/" + name));
  const std::string target = f.dir().File(kTextures);
  const std::string held = f.dir().File("held.marker");
  const std::string release = f.dir().File("release.marker");
  ui::FakeShell shell;
  shell.realStart = [&](const ui::GameStart& g) {
    return platform::startGameProcess(g, nullptr, [&](std::string_view l) { f.ctx->log(l); });
  };
  ui::WindowModel model{*f.ctx, shell};
  common::Config config = *f.ctx->state.config();
  config.GameExecutable = name;
  config.GameArguments = "hold \"" + target + "\" \"" + held + "\" \"" + release + "\"";
  config.WorkingDirectory = "juego";
  config.MinimizeOnLaunch = true;
  f.dir().Write("BrightfoldLauncher.json", common::EncodeJson(config).dump(2));
  f.ctx->state.setConfig(config);
  ui::launchGame(model);
  ASSERT_TRUE(f.window.boxes().empty()) << f.window.boxes()[0].text;
  ASSERT_TRUE(WaitUntil([&] { return common::os::Exists(held); })) << f.Log();
  if (ReadAll(held) != "in use") {
    f.dir().Write("release.marker", "");
    GTEST_SKIP() << "this system lets the game stand-in hold no file in use";
  }
  EXPECT_TRUE(f.ctx->game.running());

  PublishNewTextures(f);
  std::atomic<int> runs{0};
  std::thread loop([&] {
    refreshLoop(*f.ctx, [&] {
      ++runs;
      runAnnouncedPatchUpdate(*f.ctx);
    });
  });
  const long long fetches = PayloadFetches(f);
  const bool refreshed = WaitUntil([&] { return PayloadFetches(f) >= fetches + 3; });
  EXPECT_EQ(runs.load(), 0) << "a background run started while the game ran";

  runPatchUpdate(*f.ctx, true);
  const auto boxes = f.window.boxes();
  const bool in_use_box = boxes.size() == 1 && boxes[0].text == kInUseText;
  EXPECT_TRUE(in_use_box) << (boxes.empty() ? f.Log() : boxes.back().text);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(target + ".brightfold.tmp")));
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(target + ".brightfold.part")));
  const long long downloads = f.cms.Counters()[kTexturesURL];

  f.dir().Write("release.marker", "");
  const bool ran = WaitUntil([&] {
    return runs.load() == 1 && f.ctx->patch.patchRunning.load() == 0 &&
           f.ctx->patch.patchGate.load() == patchGateReady;
  });
  f.ctx->state.quitting = 1;
  loop.join();
  ASSERT_TRUE(refreshed) << f.Log();
  ASSERT_TRUE(ran) << f.Log();
  EXPECT_FALSE(f.ctx->game.running());
  EXPECT_EQ(ReadAll(target), kNewTextures);
  EXPECT_EQ(f.cms.Counters()[kTexturesURL], downloads) << "the kept download was fetched again";
  EXPECT_EQ(f.window.boxes().size(), 1u) << "a background run showed a box";
  const std::string log = f.Log();
  EXPECT_TRUE(Contains(log, "PATCH game started; background runs wait until it ends")) << log;
  EXPECT_TRUE(Contains(log.substr(log.rfind("PATCH start ")), "interactive=false")) << log;
  EXPECT_TRUE(Contains(log, "PATCH OK version=2026.12.2")) << log;
}

// A program the launcher did not start holds the textures: the refresh
// tries the run again, at most once every five minutes, until the file is
// free; then the kept download goes in and nothing more is due.
TEST(GameRunningTest, AFileHeldByAnotherProgramIsTriedAgainAtTheRunsSpacing) {
  using namespace std::chrono_literals;
  LauncherFixture f;
  ASSERT_TRUE(f.cms.ready()) << f.cms.failure();
  runPatchUpdate(*f.ctx, false);
  ASSERT_EQ(f.ctx->patch.patchGate.load(), patchGateReady) << f.Log();
  const std::string target = f.dir().File(kTextures);
  PublishNewTextures(f);
  FileInUse in_use(target);
  if (!in_use.ok()) GTEST_SKIP() << "this system lets no test hold a file in use";
  runPatchUpdate(*f.ctx, true);
  ASSERT_EQ(f.ctx->patch.snapshot().LastError, kInUseText);
  const long long downloads = f.cms.Counters()[kTexturesURL];

  std::vector<common::os::Clock::TimePoint> starts;  // the loop's task only, until joined
  std::atomic<int> runs{0};
  std::thread loop([&] {
    refreshLoop(*f.ctx, [&] {
      starts.push_back(f.clock.Now());
      runAnnouncedPatchUpdate(*f.ctx);
      if (starts.size() == 2) in_use.Release();
      ++runs;
    });
  });
  const auto begin = f.clock.Now();
  const bool swapped = WaitUntil([&] { return runs.load() >= 3; });
  const bool quiet = WaitUntil([&] { return f.clock.Now() - begin >= 30min; });
  f.ctx->state.quitting = 1;
  loop.join();
  ASSERT_TRUE(swapped) << f.Log();
  ASSERT_TRUE(quiet) << f.Log();

  EXPECT_EQ(starts.size(), 3u) << "a run started with nothing due";
  for (size_t i = 1; i < starts.size(); ++i) EXPECT_GE(starts[i] - starts[i - 1], 5min) << i;
  // One line for each wait.
  EXPECT_EQ(Occurrences(f.Log(), "which found a file in use; background run held back "), 2)
      << f.Log();
  EXPECT_EQ(ReadAll(target), kNewTextures);
  EXPECT_EQ(f.ctx->patch.patchGate.load(), patchGateReady);
  EXPECT_EQ(f.cms.Counters()[kTexturesURL], downloads) << "the kept download was fetched again";
}

// Only the start-up run and ACTUALIZAR look for a newer launcher build; the
// runs the payload refresh starts for an announced patch do not.
TEST(GameRunningTest, BackgroundRunsOfAnAnnouncedPatchLookForNoNewLauncher) {
  const std::string child = ReadAll(testing_support::SiblingProgram("brightfold_test_child"));
  struct Case {
    const char* name;
    std::function<void(LauncherContext&)> run;
    bool looks;
  };
  const Case cases[] = {
      {"start-up", [](LauncherContext& ctx) { runPatchUpdate(ctx, false); }, true},
      {"ACTUALIZAR", [](LauncherContext& ctx) { runPatchUpdate(ctx, true); }, true},
      {"announced patch", [](LauncherContext& ctx) { runAnnouncedPatchUpdate(ctx); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LauncherFixture f;
    ASSERT_TRUE(f.cms.ready()) << f.cms.failure();
    f.dir().Write("BrightfoldLauncher.exe", "the running launcher");
    // The running build's version published: a look finds it current.
    testing_support::PublishLauncher(f, child + "new", "1.3.1.0");
    c.run(*f.ctx);
    EXPECT_EQ(f.ctx->patch.patchGate.load(), patchGateReady) << f.Log();
    const std::string log = f.Log();
    EXPECT_TRUE(Contains(log, "PATCH OK version=")) << log;
    EXPECT_EQ(f.cms.Counters()["/launcher/manifest.json"], c.looks ? 1 : 0);
    EXPECT_EQ(Contains(log, "SELFUPDATE current launcher is up to date"), c.looks) << log;
    EXPECT_EQ(Contains(log, "SELFUPDATE not checked in a background run"), !c.looks) << log;
  }
}

}  // namespace
}  // namespace launcher
