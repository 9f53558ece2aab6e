// The refresh loops and the launcher state, against the real stand-in CMS
// and on the test clock.

#include "launcher/state/refresh.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "common/base/json.h"
#include "common/os/file.h"
#include "launcher/run/patch_run.h"
#include "launcher/state/run_schedule.h"
#include "support/contains.h"
#include "support/launcher_fixture.h"
#include "support/signed_site.h"
#include "support/subprocess.h"
#include "support/wait.h"

namespace launcher {
namespace {

using common::json::Value;
using testing_support::Contains;
using testing_support::LauncherFixture;

TEST(RefreshTest, IntervalTakesOnlyFifteenToThreeHundredSeconds) {
  LauncherFixture f;
  auto client = common::http::NewClient(std::nullopt);
  EXPECT_EQ(f.ctx->state.refreshSeconds.load(), 30);
  const std::pair<int64_t, int64_t> steps[] = {{10, 30}, {15, 15}, {300, 300}, {301, 300}};
  for (auto [served, want] : steps) {
    f.EditPayload([served](Value& p) { p["ui"]["refresh_seconds"] = served; });
    fetchAndPublish(*f.ctx, *client);
    EXPECT_EQ(f.ctx->state.refreshSeconds.load(), want) << served;
  }
  EXPECT_EQ(f.window.posts.load(), 4);
}

TEST(RefreshTest, FailedFetchKeepsTheLastPayloadAndBadConfigKeepsTheLastConfig) {
  LauncherFixture f;
  auto client = common::http::NewClient(std::nullopt);
  fetchAndPublish(*f.ctx, *client);
  StateSnapshot first = f.ctx->state.snapshot();
  ASSERT_TRUE(first.payloadOK);
  EXPECT_EQ(first.payload->Realm.Name, "Valdoria");

  f.cms.Fault("/api/v1/launcher", "status=503");
  fetchAndPublish(*f.ctx, *client);
  StateSnapshot failed = f.ctx->state.snapshot();
  EXPECT_FALSE(failed.payloadOK);
  EXPECT_TRUE(failed.payloadErr);
  EXPECT_EQ(failed.payload, first.payload);  // kept, not drawn

  ASSERT_TRUE(f.cms.ClearFaults());
  const std::string api = f.ctx->state.config()->APIURL;
  f.dir().Write("BrightfoldLauncher.json", "{ not json");
  fetchAndPublish(*f.ctx, *client);
  StateSnapshot restored = f.ctx->state.snapshot();
  EXPECT_TRUE(restored.payloadOK);
  EXPECT_FALSE(restored.payloadErr);
  EXPECT_EQ(f.ctx->state.config()->APIURL, api);
}

// A damaged trailer hands over to the file once, at start; the file's later
// edits are then taken at the next refresh as when there is no trailer.
TEST(RefreshTest, FileEditsAreTakenBesideADamagedTrailer) {
  for (bool damaged_trailer : {false, true}) {
    LauncherFixture f;
    if (damaged_trailer) {
      f.dir().Write("BrightfoldLauncher.exe",
                    "MZ program" + common::EncodeConfigTrailer("{ not json"));
      EXPECT_TRUE(f.ctx->reloadConfig()) << "the file is valid";
    }
    auto client = common::http::NewClient(std::nullopt);
    common::Config edited = *f.ctx->state.config();
    edited.CloseOnLaunch = !edited.CloseOnLaunch;
    f.dir().Write("BrightfoldLauncher.json", common::EncodeJson(edited).dump(2));
    fetchAndPublish(*f.ctx, *client);
    EXPECT_EQ(f.ctx->state.config()->CloseOnLaunch, edited.CloseOnLaunch)
        << "damaged trailer: " << damaged_trailer;
  }
}

TEST(RefreshTest, ConcurrentFetchIsSkippedWithoutARepaint) {
  LauncherFixture f;
  auto client = common::http::NewClient(std::nullopt);
  f.ctx->state.fetchBusy = 1;
  fetchAndPublish(*f.ctx, *client);
  EXPECT_EQ(f.window.posts.load(), 0);
  EXPECT_FALSE(f.ctx->state.snapshot().payloadOK);
  EXPECT_EQ(f.cms.Counters()["/api/v1/launcher"], 0);
}

TEST(RefreshTest, AccessLoopWarnsPerFailureAndAppliesAFreshState) {
  LauncherFixture f;
  f.cms.Fault("/api/v1/launcher/access", "status=500,times=3");
  std::thread loop([&] { accessRefreshLoop(*f.ctx); });
  // Five seconds of test clock per attempt: wait for the fourth attempt.
  bool refreshed = testing_support::WaitUntil([&] {
    return f.cms.Counters()["/api/v1/launcher/access"] >= 4 && f.window.invalidations.load() > 0;
  });
  f.ctx->state.quitting = 1;
  loop.join();
  ASSERT_TRUE(refreshed) << f.Log();

  std::string log = f.Log();
  size_t warnings = 0;
  for (size_t at = log.find("ACCESS refresh warning: "); at != std::string::npos;
       at = log.find("ACCESS refresh warning: ", at + 1)) {
    ++warnings;
  }
  EXPECT_EQ(warnings, 3u) << log;
  StateSnapshot s = f.ctx->state.snapshot();
  EXPECT_EQ(s.payload->Access.Status, "online");
  EXPECT_FALSE(s.payloadOK);  // the access refresh never touches these
  for (auto d : f.clock.sleeps()) EXPECT_EQ(d, std::chrono::seconds(1));
}

TEST(RefreshTest, PayloadLoopWaitsTheIntervalAndStopsWhenQuitting) {
  LauncherFixture f;
  std::thread loop([&] { refreshLoop(*f.ctx); });
  bool fetched = testing_support::WaitUntil([&] { return f.cms.Counters()["/api/v1/launcher"] >= 2; });
  f.ctx->state.quitting = 1;
  loop.join();
  ASSERT_TRUE(fetched) << f.Log();
  // The demo realm asks for 30 seconds: at least that much test time
  // passed between the first two fetches, one second at a time.
  auto sleeps = f.clock.sleeps();
  EXPECT_GE(sleeps.size(), 30u);
  EXPECT_TRUE(f.ctx->state.snapshot().payloadOK);
}

// An operator publishes a patch while the window is open: the next payload
// refresh announces it and runs the start-up's patch run, so the client is
// patched (gate pending meanwhile) before the player can start the game, and
// only once.
TEST(RefreshTest, AnAnnouncedPatchIsAppliedOnceWhileTheWindowIsOpen) {
  LauncherFixture f;
  launcher::runPatchUpdate(*f.ctx, /*interactive=*/false);
  ASSERT_EQ(f.ctx->patch.patchGate.load(), patchGateReady) << f.Log();
  EXPECT_FALSE(announcesNewPatch(*f.ctx));

  {
    std::ofstream(std::filesystem::u8path(f.cms.site() + "/client/Nuevo.txt"), std::ios::binary)
        << "parche 2";
  }
  f.cms.EditJson("site.json", [](common::json::Value& s) { s["patch_version"] = "2026.12.2"; });
  f.EditPayload([](common::json::Value& p) { p["patcher"]["version"] = "2026.12.2"; });
  std::atomic<int> runs{0};
  std::thread loop([&] {
    refreshLoop(*f.ctx, [&] {
      ++runs;
      launcher::runPatchUpdate(*f.ctx, /*interactive=*/false);
    });
  });
  // Three refreshes on the test clock: the first one runs the patch.
  bool refreshed = testing_support::WaitUntil(
      [&] { return f.cms.Counters()["/api/v1/launcher"] >= 5; });
  f.ctx->state.quitting = 1;
  loop.join();
  ASSERT_TRUE(refreshed) << f.Log();
  EXPECT_EQ(runs.load(), 1) << f.Log();
  EXPECT_EQ(testing_support::ReadAll(f.dir().File("Nuevo.txt")), "parche 2");
  EXPECT_EQ(f.ctx->patch.patchGate.load(), patchGateReady);
  EXPECT_NE(f.Log().find("PATCH new version announced version=2026.12.2"), std::string::npos)
      << f.Log();
}

// A payload that announces another patch version at every fetch (each run
// sees one, the next fetch another) hashed the whole client at every refresh.
// Background runs now start at most once every five minutes of the
// launcher's clock, counted from the end of the previous one, whatever the
// payload says; ACTUALIZAR in between runs at once.
TEST(RefreshTest, AFlappingAnnouncedVersionRunsAtMostOnceEveryFiveMinutes) {
  using namespace std::chrono_literals;
  LauncherFixture f;
  launcher::runPatchUpdate(*f.ctx, /*interactive=*/false);
  ASSERT_EQ(f.ctx->patch.patchGate.load(), patchGateReady) << f.Log();
  int flaps = 0;
  auto flap = [&] {
    ++flaps;
    f.EditPayload([&](Value& p) { p["patcher"]["version"] = "2026.12." + std::to_string(100 + flaps); });
  };
  flap();
  struct Run {
    common::os::Clock::TimePoint start, end;
  };
  std::vector<Run> runs;
  const auto begin = f.clock.Now();
  std::thread loop([&] {
    refreshLoop(*f.ctx, [&] {
      Run r;
      r.start = f.clock.Now();
      launcher::runPatchUpdate(*f.ctx, /*interactive=*/false);
      r.end = f.clock.Now();
      runs.push_back(r);
      if (runs.size() == 1) launcher::runPatchUpdate(*f.ctx, /*interactive=*/true);
      flap();
    });
  });
  const bool twenty = testing_support::WaitUntil([&] { return f.clock.Now() - begin >= 20min; });
  f.ctx->state.quitting = 1;
  loop.join();
  ASSERT_TRUE(twenty) << f.Log();

  ASSERT_GE(runs.size(), 2u) << f.Log();
  for (size_t i = 1; i < runs.size(); ++i) {
    EXPECT_GE(runs[i].start - runs[i - 1].end, 5min) << "run " << i;
  }
  // One line per wait, not one per refresh.
  const std::string log = f.Log();
  size_t held = 0;
  for (size_t at = log.find("; background run held back "); at != std::string::npos;
       at = log.find("; background run held back ", at + 1)) {
    ++held;
  }
  EXPECT_GE(held, 1u) << log;
  EXPECT_LE(held, runs.size()) << log;
  // ACTUALIZAR right after the first background run was not held back.
  ASSERT_EQ(f.window.boxes().size(), 1u) << f.Log();
  EXPECT_TRUE(f.window.boxes()[0].text.starts_with("El cliente ya coincide")) << f.window.boxes()[0].text;
  EXPECT_EQ(f.ctx->patch.patchGate.load(), patchGateReady);
}

// A cache in front of the host still serves the older manifest of a
// one-folder layout while the payload (never cached) announces the new
// version. The run installs what it got and records that manifest's version,
// not the one announced, so the refresh tries again, after 1, 2 and 4
// minutes, one log line each, until the manifest served is the one
// announced; then no run follows. It once recorded the announced version and
// never ran again.
TEST(RefreshTest, AnOlderManifestThanAnnouncedIsTriedAgainUntilTheyAgree) {
  using namespace std::chrono_literals;
  LauncherFixture f;
  launcher::runPatchUpdate(*f.ctx, /*interactive=*/false);
  ASSERT_EQ(f.ctx->patch.patchGate.load(), patchGateReady) << f.Log();
  const std::string older = testing_support::Served(f.cms, "/patch/manifest.json");
  ASSERT_TRUE(common::os::WriteFileAtomic(f.cms.site() + "/client/Nuevo.txt", "parche 2"));
  f.cms.EditJson("site.json", [](Value& s) { s["patch_version"] = "2026.12.2"; });
  ASSERT_TRUE(f.cms.Fault("/patch/manifest.json", "body=" + older));

  struct Span {
    common::os::Clock::TimePoint start, end;
  };
  std::vector<Span> runs;
  const auto begin = f.clock.Now();
  std::thread loop([&] {
    refreshLoop(*f.ctx, [&] {
      Span r{f.clock.Now(), {}};
      launcher::runPatchUpdate(*f.ctx, /*interactive=*/false);
      r.end = f.clock.Now();
      runs.push_back(r);
      // The cache's copy expires after the third run.
      if (runs.size() == 3) f.cms.ClearFaults();
    });
  });
  // Half an hour: the four runs take eight minutes, and after them none.
  const bool waited = testing_support::WaitUntil([&] { return f.clock.Now() - begin >= 30min; });
  f.ctx->state.quitting = 1;
  loop.join();
  ASSERT_TRUE(waited) << f.Log();

  const std::string log = f.Log();
  ASSERT_EQ(runs.size(), 4u) << log;
  const std::chrono::minutes pauses[] = {1min, 2min, 4min};
  for (size_t i = 1; i < runs.size(); ++i) {
    const auto gap = runs[i].start - runs[i - 1].end;
    EXPECT_GE(gap, pauses[i - 1]) << "run " << i;
    // Taken at the first refresh after the pause.
    EXPECT_LE(gap, pauses[i - 1] + 31s) << "run " << i;
    EXPECT_TRUE(Contains(log, "PATCH installed version=2026.12.1 while the payload announces "
                              "2026.12.2 (a cache may still serve the older manifest); trying "
                              "again in " +
                                  std::to_string(std::chrono::seconds(pauses[i - 1]).count()) +
                                  " s"))
        << log;
  }
  EXPECT_TRUE(Contains(log, "PATCH new version announced version=2026.12.2 last_run=2026.12.1"))
      << log;
  EXPECT_TRUE(Contains(log, "PATCH OK version=2026.12.2 files=1")) << log;
  EXPECT_EQ(f.ctx->patch.runPatchVersion(), "2026.12.2");
  EXPECT_FALSE(announcesNewPatch(*f.ctx));
  EXPECT_EQ(testing_support::ReadAll(f.dir().File("Nuevo.txt")), "parche 2");
  EXPECT_EQ(f.ctx->patch.patchGate.load(), patchGateReady);
}

// When a background run may start: a new announcement waits out the
// spacing after the previous background run (not after the start-up run);
// a run that left an older version than announced is tried again after 1,
// 2, 4, 8, then every 15 minutes while the same version is announced, and a
// new announcement meanwhile waits only for the spacing.
TEST(BackgroundRunScheduleTest, SpacingForNewAnnouncementsAndGrowingRetries) {
  using namespace std::chrono_literals;
  using TimePoint = BackgroundRunSchedule::TimePoint;
  const TimePoint t0{1h};
  {
    BackgroundRunSchedule s;
    EXPECT_FALSE(s.runEnded(t0, /*background=*/false, std::nullopt));
    EXPECT_FALSE(s.hold(t0, "A")) << "the start-up run holds nothing back";
    EXPECT_FALSE(s.runEnded(t0, /*background=*/true, std::nullopt));
    auto held = s.hold(t0 + 4min, "A");
    ASSERT_TRUE(held);
    EXPECT_EQ(held->left, 60s);
    EXPECT_FALSE(held->retry);
    EXPECT_FALSE(s.hold(t0 + 5min, "A"));
  }
  {
    BackgroundRunSchedule s;
    TimePoint end = t0;  // each retry runs when due and ends at once
    const std::chrono::minutes expected[] = {1min, 2min, 4min, 8min, 15min, 15min, 15min};
    for (size_t i = 0; i < std::size(expected); ++i) {
      if (i > 0) end += expected[i - 1];
      EXPECT_EQ(s.runEnded(end, /*background=*/true, "F3"), expected[i]);
      auto held = s.hold(end + expected[i] - 1s, "F3");
      ASSERT_TRUE(held);
      EXPECT_TRUE(held->retry);
      EXPECT_EQ(held->left, 1s);
      EXPECT_FALSE(s.hold(end + expected[i], "F3"));
    }
    // Another announcement: the spacing from the last run's end alone.
    ASSERT_TRUE(s.hold(end + 1min, "F4"));
    EXPECT_EQ(s.hold(end + 1min, "F4")->left, 4min);
    EXPECT_FALSE(s.hold(end + 5min, "F4"));
    // Tried for it and stale again: its retries start over from 1 minute.
    EXPECT_EQ(s.runEnded(end, /*background=*/true, "F4"), 1min);
    // The two agree: no retry is held for.
    EXPECT_FALSE(s.runEnded(end + 1min, /*background=*/true, std::nullopt));
    ASSERT_TRUE(s.hold(end + 2min, "F4"));
    EXPECT_FALSE(s.hold(end + 2min, "F4")->retry);
    EXPECT_EQ(s.hold(end + 2min, "F4")->left, 4min);
  }
  {
    // A start-up run that left an older version waits for its first retry.
    BackgroundRunSchedule s;
    EXPECT_EQ(s.runEnded(t0, /*background=*/false, "F3"), 1min);
    EXPECT_TRUE(s.hold(t0 + 30s, "F3"));
    EXPECT_FALSE(s.hold(t0 + 1min, "F3"));
    EXPECT_FALSE(s.hold(t0, "F4")) << "no background run yet: nothing to space from";
  }
}

TEST(LauncherStateTest, ReadersNeverSeeAHalfReplacedPayload) {
  LauncherState state(common::DefaultConfig());
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) {
      common::LauncherPayload p;
      p.Realm.Name = std::to_string(i);
      p.Version = std::to_string(i);
      state.publishPayload(std::move(p));
      common::AccessControl a;
      a.Status = std::to_string(i);
      state.publishAccess(a);
    }
    stop = true;
  });
  while (!stop) {
    StateSnapshot s = state.snapshot();
    ASSERT_EQ(s.payload->Realm.Name, s.payload->Version);
  }
  writer.join();
  EXPECT_EQ(state.snapshot().payload->Access.Status, "1999");
}

}  // namespace
}  // namespace launcher
