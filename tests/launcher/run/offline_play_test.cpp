// Offline play: a launcher started while its CMS cannot be reached, with
// allow_launch_when_api_offline, lets the player in only on a client that
// still matches the manifest it last installed.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "common/base/json.h"
#include "common/base/utc_time.h"
#include "common/config/config.h"
#include "common/os/file.h"
#include "launcher/run/patch_run.h"
#include "launcher/state/patch_state.h"
#include "launcher/state/play_decision.h"
#include "support/contains.h"
#include "support/loopback_only_client.h"
#include "support/signed_site.h"
#include "support/subprocess.h"
#include "support/test_server.h"
#include "support/window_model_fixture.h"

namespace launcher::ui {
namespace {

using testing_support::Contains;
using testing_support::LauncherFixture;
using testing_support::ReadAll;

// An api_url where nothing listens.
std::string UnreachableAPIURL() {
  // The port comes from UnusedLoopbackPort, so a request to this address is refused on the local
  // machine, which LoopbackOnlyClients allows, rather than going out to a network.
  return "http://127.0.0.1:" + std::to_string(testing_support::UnusedLoopbackPort()) +
         "/api/v1/launcher";
}

// The launcher started again on f's folder while its CMS is down: the
// configuration file names an address where nothing answers.
void StartWithTheCmsDown(LauncherFixture& f, bool offlineAllowed) {
  // The configuration in force is copied and only its address and offline permission change, so
  // the key and every other setting stay as the first run had them.
  common::Config config = *f.ctx->state.config();
  config.APIURL = UnreachableAPIURL();
  config.AllowLaunchWhenAPIOffline = offlineAllowed;
  // The file is written as well as handed to the new context because a run rereads the
  // configuration file; without this, a reload would bring back the reachable address.
  f.dir().Write("BrightfoldLauncher.json", common::EncodeJson(config).dump(2));
  // Replacing the context drops the gate, the UI state and the payload kept in memory, as a
  // restart would. Only what the first run left in the folder carries over, such as the installed
  // manifest and the signed record.
  f.ctx = std::make_unique<LauncherContext>(f.ctx->layout, config, f.window, f.clock,
                                            testing_support::LoopbackOnlyClients());
}

// Computes the label the window would show. With the CMS down there is no payload, so a
// default-constructed one stands in for it.
StatusLabel LabelOf(LauncherContext& ctx) {
  StateSnapshot s = ctx.state.snapshot();
  common::LauncherPayload none;
  return launcherStatusLabel(s.payloadOK, ctx.patch.patchGate.load(),
                             ctx.patch.patchRunning.load() != 0, s.payload ? *s.payload : none,
                             *s.config);
}

TEST(OfflinePlayTest, OnlyAClientMatchingTheManifestLastInstalledIsPlayed) {
  const common::PrivateKey key = testing_support::NewSigningKey();
  auto none = [](LauncherFixture&) {};
  struct Case {
    const char* name;
    bool signing;
    bool patched;  // a run completed before the CMS went down
    std::function<void(LauncherFixture&)> meanwhile;
    bool allowed;
    // The gate expected after the run with the CMS down, not after the earlier run.
    int32_t gate;
    const char* log;  // a line of the run with the CMS down
  };
  const Case cases[] = {
      {"a matching client", false, true, none, true, patchGateReady,
       "PATCH offline: the client matches the version installed (2026.12.1, 5 files); "
       "launch=enabled"},
      {"a matching client, signed", true, true, none, true, patchGateReady,
       "PATCH offline: the client matches the version installed (2026.12.1, 5 files); "
       "launch=enabled"},
      {"a file changed", false, true,
       [](LauncherFixture& f) { f.dir().Write("Readme.txt", "changed\n"); }, true,
       patchGateBlocked,
       "PATCH offline play refused: 1 of 5 files differ from the version installed (2026.12.1)"},
      {"a file missing, signed", true, true,
       [](LauncherFixture& f) { ASSERT_TRUE(common::os::Remove(f.dir().File("Data/Sound.pak"))); },
       true, patchGateBlocked,
       "PATCH offline play refused: 1 of 5 files differ from the version installed (2026.12.1)"},
      {"never patched", false, false, none, true, patchGateBlocked,
       "PATCH offline play refused: no client installed by this launcher yet"},
      {"complete, but not installed by this launcher", true, true,
       [](LauncherFixture& f) { ASSERT_TRUE(common::os::Remove(f.ctx->layout.InstalledManifest)); },
       true, patchGateBlocked,
       "PATCH offline play refused: no client installed by this launcher yet"},
      {"the record of the manifest altered, signed", true, true,
       [](LauncherFixture& f) {
         // The record's version is edited without re-signing it, so only the signed case can
         // notice. The 9 passed to replace is the length of "2026.12.1".
         std::string record = ReadAll(f.ctx->layout.InstalledManifest);
         record.replace(record.find("2026.12.1"), 9, "2026.12.9");
         f.dir().Write("BrightfoldInstalled.json", record);
       },
       true, patchGateBlocked,
       "PATCH offline play refused: el manifest instalado no es válido: firma inválida"},
      {"the last accepted manifest expired", true, true,
       [](LauncherFixture& f) {
         // Sets the test clock to eight days past the real now, which is past the seven days the
         // signed manifest is valid for.
         f.clock.Advance(std::chrono::duration_cast<std::chrono::milliseconds>(
             common::UtcNow() + std::chrono::days(8) - f.clock.WallNow()));
       },
       true, patchGateBlocked, "PATCH STOP signed patch-manifest expired at "},
      {"offline play not allowed", false, true, none, false, patchGateBlocked,
       "PATCH ERROR CMS: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LauncherFixture f;
    ASSERT_TRUE(f.cms.ready()) << f.cms.failure();
    if (c.signing) {
      testing_support::SignSite(f.cms, key);
      testing_support::RequireSignatures(f, key);
    }
    // Only a completed run leaves an installed manifest behind; the "never patched" case skips
    // this step to test offline play with none.
    if (c.patched) {
      runPatchUpdate(*f.ctx, /*interactive=*/false);
      ASSERT_EQ(f.ctx->patch.patchGate.load(), patchGateReady) << f.Log();
    }
    // Runs before the restart, so the change is on disk when the new context reads the folder.
    c.meanwhile(f);
    StartWithTheCmsDown(f, c.allowed);
    FakeShell shell;
    WindowModel model{*f.ctx, shell};

    runPatchUpdate(*f.ctx, /*interactive=*/false);
    EXPECT_EQ(f.ctx->patch.patchGate.load(), c.gate) << f.Log();
    EXPECT_TRUE(Contains(f.Log(), c.log)) << f.Log();
    // By the checks below, this click starts the game exactly when the gate is ready and starts
    // nothing when it is blocked.
    handleClick(model, 1000, 800);
    patchUIState s = f.ctx->patch.snapshot();
    if (c.gate == patchGateReady) {
      EXPECT_EQ(s.Message, "Sin conexión · cliente 2026.12.1");
      EXPECT_EQ(LabelOf(*f.ctx).text, "CMS SIN CONEXIÓN");
      EXPECT_EQ(shell.games.size(), 1u) << f.Log();
      EXPECT_TRUE(f.window.boxes().empty());
    } else {
      // A refusal must not look like offline play: the label asks for an update, and no "offline"
      // line may appear even though the CMS error was logged.
      EXPECT_NE(s.Message, "Sin conexión · cliente 2026.12.1");
      EXPECT_EQ(LabelOf(*f.ctx).text, "ACTUALIZACIÓN REQUERIDA");
      EXPECT_TRUE(shell.games.empty());
      EXPECT_FALSE(Contains(f.Log(), "PATCH offline: "));
    }
  }
}

// ACTUALIZAR with the CMS down says why the player may still play: the
// CMS's error, then the version the client matches.
TEST(OfflinePlayTest, ACheckByHandSaysTheClientIsPlayedOffline) {
  LauncherFixture f;
  ASSERT_TRUE(f.cms.ready()) << f.cms.failure();
  runPatchUpdate(*f.ctx, /*interactive=*/false);
  ASSERT_EQ(f.ctx->patch.patchGate.load(), patchGateReady) << f.Log();
  StartWithTheCmsDown(f, true);
  // Interactive this time, so the run explains its verdict in a box instead of only logging it.
  runPatchUpdate(*f.ctx, /*interactive=*/true);
  EXPECT_EQ(f.ctx->patch.patchGate.load(), patchGateReady) << f.Log();
  auto boxes = f.window.boxes();
  ASSERT_EQ(boxes.size(), 1u);
  // The box holds the CMS error first, starting with the failed GET, and the playable version
  // last.
  EXPECT_TRUE(boxes[0].text.starts_with("No se pudo consultar el CMS:\nGET ")) << boxes[0].text;
  EXPECT_TRUE(boxes[0].text.ends_with("\n\nEl cliente coincide con la versión instalada "
                                      "(2026.12.1): puedes jugar sin conexión."))
      << boxes[0].text;
  // A warning icon, not an error, since play stays open.
  EXPECT_EQ(boxes[0].icon, BoxIcon::kWarning);
}

}  // namespace
}  // namespace launcher::ui
