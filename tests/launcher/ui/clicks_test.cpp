#include "launcher/ui/clicks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/base/json.h"
#include "common/base/signed_document.h"
#include "common/base/utc_time.h"
#include "common/config/config.h"
#include "launcher/run/patch_run.h"
#include "launcher/run/startup.h"
#include "launcher/state/play_decision.h"
#include "launcher/ui/hit_regions.h"
#include "launcher/ui/window_fit.h"
#include "support/recording_canvas.h"
#include "support/signed_site.h"
#include "support/wait.h"
#include "support/window_model_fixture.h"

namespace launcher::ui {
namespace {

using common::json::Value;
using testing_support::LauncherFixture;
using testing_support::RecordedBox;

constexpr std::string_view kVerifying =
    "El launcher está verificando y actualizando el cliente. JUGAR se habilitará "
    "automáticamente cuando termine.";
constexpr std::string_view kRetryHint = "\n\nPulsa ACTUALIZAR para volver a verificar.";

TEST(WindowShellRules, DragZoneAndCentring) {
  struct Drag {
    int64_t x, y;
    bool drags;
  };
  for (Drag d : {Drag{500, 41, true}, Drag{500, 42, false}, Drag{0, 0, true},
                 Drag{1252, 10, true}, Drag{1253, 10, false}, Drag{1302, 41, false},
                 Drag{1439, 0, false}})
    EXPECT_EQ(startsDrag(d.x, d.y), d.drags) << d.x << "," << d.y;

  // Where the window fits it is centred on the screen, truncated toward
  // zero; a smaller screen gets it scaled down (window_fit_test.cpp).
  struct Centre {
    ScreenSize screen;
    int64_t x, y;
  };
  for (Centre c : {Centre{{1920, 1080}, 240, 90}, Centre{{1366, 768}, 71, 1},
                   Centre{{1441, 901}, 0, 0}, Centre{{1443, 1000}, 1, 50}}) {
    WindowPlacement o = placeWindow({{0, 0, c.screen.width, c.screen.height}, {}, 96});
    EXPECT_EQ(o.x, c.x) << c.screen.width;
    EXPECT_EQ(o.y, c.y) << c.screen.height;
  }
}

TEST_F(WindowModelTest, HoverRepaintsOnlyWhenTheNameChanges) {
  int before = f.window.invalidations.load();
  EXPECT_TRUE(onMouseMove(model, 1000, 800));  // onto play
  EXPECT_FALSE(onMouseMove(model, 1010, 810));  // within play
  EXPECT_FALSE(onMouseMove(model, 1390, 857));
  EXPECT_EQ(model.st.hoverName, Region::kPlay);
  EXPECT_TRUE(onMouseMove(model, 10, 400));  // empty space
  EXPECT_FALSE(onMouseMove(model, 20, 410));
  EXPECT_EQ(model.st.hoverName, Region::kNone);
  EXPECT_EQ(f.window.invalidations.load() - before, 2);
}

TEST_F(WindowModelTest, TitleButtonsCloseAndMinimiseWithoutRepaint) {
  int before = f.window.invalidations.load();
  click(1350, 0);
  click(1349, 51);
  EXPECT_EQ(shell.closes, 1);
  EXPECT_EQ(shell.minimizes, 1);
  EXPECT_EQ(f.window.invalidations.load(), before);
}

TEST_F(WindowModelTest, OverlayClicksComeFirstAndOutsideClicksReachTheScreen) {
  openOverlay();
  // Hovers as newsall, but the click toggles the resolution list.
  click(1300, 280);
  EXPECT_TRUE(model.st.overlay.resolutionListOpen);
  EXPECT_TRUE(shell.opened.empty());
  click(1300, 280);
  EXPECT_FALSE(model.st.overlay.resolutionListOpen);

  // Inside the panel, on nothing: absorbed.
  OverlayState before = model.st.overlay;
  click(1000, 100);
  click(1360, 90);  // the drawn "x"
  EXPECT_EQ(model.st.overlay.settingsOpen, before.settingsOpen);
  EXPECT_TRUE(tasks.empty());
  EXPECT_TRUE(shell.opened.empty());

  // Outside the panel, on ACTUALIZAR: its action on a task of its own,
  // overlay open.
  click(700, 800);
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(updates, 0);
  tasks[0]();
  EXPECT_EQ(updates, 1);
  EXPECT_TRUE(model.st.overlay.settingsOpen);
  EXPECT_NE(f.Log().find("PATCH button clicked"), std::string::npos);

  // Mode choices.
  click(1000, 200);
  EXPECT_EQ(model.st.overlay.selectedWindowMode, 1);
  click(1352, 231);
  EXPECT_EQ(model.st.overlay.selectedWindowMode, 0);

  // The gear closes overlay and list.
  click(1300, 280);
  click(1260, 10);
  EXPECT_FALSE(model.st.overlay.settingsOpen);
  EXPECT_FALSE(model.st.overlay.resolutionListOpen);
  // Closed: the overlay's rectangles are plain screen again.
  click(1000, 200);
  EXPECT_EQ(model.st.overlay.selectedWindowMode, 0);
}

// The player closes the start-up's configuration box and clicks ACTUALIZAR
// while the first patch run, which starts as that box closes, is still at
// work: the click's run follows that one and ends in its box. It used to be
// dropped with only its log line. A second click meanwhile adds no run.
TEST_F(WindowModelTest, RefreshClickedDuringTheStartupRunRunsOnceThatEnds) {
  std::vector<std::thread> running;
  model.update = [this] { runPatchUpdate(*f.ctx, /*interactive=*/true); };
  model.startTask = [&](std::function<void()> work) { running.emplace_back(std::move(work)); };
  // A launcher whose built-in configuration is refused: the file's is used,
  // after a box.
  f.dir().Write("BrightfoldLauncher.exe", "MZ" + common::EncodeConfigTrailer("{ not json"));
  common::LoadedConfig loaded =
      common::LoadConfigFor(f.ctx->layout.Executable, f.ctx->layout.ConfigFile);
  ASSERT_TRUE(loaded.error.has_value());
  ASSERT_EQ(loaded.config, *f.ctx->state.config());
  ASSERT_TRUE(f.cms.Fault("/patch/manifest.json", "delay=2000,times=1"));

  // What the startup task does before its refresh loops; the recording
  // window's box is closed as soon as it is shown.
  std::thread startup([&] {
    reportConfigError(*f.ctx, loaded);
    runPatchUpdate(*f.ctx, /*interactive=*/false);
  });
  bool atWork =
      testing_support::WaitUntil([&] { return f.cms.Counters()["/patch/manifest.json"] == 1; });
  click(700, 800);
  click(700, 800);
  startup.join();
  for (std::thread& t : running) t.join();
  ASSERT_TRUE(atWork) << f.Log();
  ASSERT_EQ(running.size(), 2u);

  std::string log = f.Log();
  size_t clicked = log.find("PATCH button clicked");
  size_t startupOK = log.find("PATCH OK ");
  size_t clickRun = log.find("interactive=true");
  ASSERT_NE(clicked, std::string::npos) << log;
  EXPECT_LT(clicked, startupOK) << log;
  ASSERT_NE(clickRun, std::string::npos) << log;
  EXPECT_LT(startupOK, clickRun) << log;
  EXPECT_EQ(clickRun, log.rfind("interactive=true")) << log;
  EXPECT_EQ(f.cms.Counters()["/patch/manifest.json"], 2) << log;
  std::vector<RecordedBox> boxes = f.window.boxes();
  ASSERT_EQ(boxes.size(), 2u) << log;
  EXPECT_EQ(boxes[0].caption, "Configuración");
  EXPECT_TRUE(boxes[1].text.starts_with("El cliente ya coincide")) << boxes[1].text;
  EXPECT_EQ(f.ctx->patch.patchRunning.load(), 0);
  EXPECT_EQ(f.ctx->patch.patchGate.load(), patchGateReady);
}

TEST_F(WindowModelTest, ResolutionListEntries) {
  struct Case {
    int64_t x, y;
    bool selects;
    int64_t index;
  };
  const Case cases[] = {
      {1352, 317, true, 1}, {1353, 317, false, 0}, {1000, 345, true, 2},
      {990, 624, true, 11}, {989, 320, false, 0},
  };
  for (const Case& c : cases) {
    openOverlay();
    model.st.overlay.useRecommended = true;
    model.st.overlay.selectedResolution = 7;
    model.st.overlay.resolutionListOpen = true;
    click(c.x, c.y);
    if (c.selects) {
      EXPECT_EQ(model.st.overlay.selectedResolution, c.index) << c.x << "," << c.y;
      EXPECT_FALSE(model.st.overlay.useRecommended);
      EXPECT_FALSE(model.st.overlay.resolutionListOpen);
    } else {
      EXPECT_EQ(model.st.overlay.selectedResolution, 7) << c.x << "," << c.y;
      EXPECT_TRUE(model.st.overlay.useRecommended);
      EXPECT_TRUE(model.st.overlay.resolutionListOpen);
    }
  }
}

TEST_F(WindowModelTest, LinksBeforeAndAfterThePayload) {
  click(1300, 270);  // newsall
  click(700, 550);   // eventsall
  click(100, 800);   // website: no payload yet
  click(400, 800);   // webshop
  ASSERT_EQ(shell.opened.size(), 2u);
  EXPECT_TRUE(shell.opened[0].starts_with("http://127.0.0.1:")) << shell.opened[0];
  EXPECT_TRUE(shell.opened[0].ends_with("/news")) << shell.opened[0];
  EXPECT_TRUE(shell.opened[1].ends_with("/events")) << shell.opened[1];

  common::LauncherPayload p = openPayload();
  p.Links.Website = "/inicio";
  p.Links.Webshop = "file:///etc/passwd";
  f.ctx->state.publishPayload(p);
  click(100, 800);
  click(400, 800);
  ASSERT_EQ(shell.opened.size(), 3u);
  EXPECT_TRUE(shell.opened[2].ends_with("/inicio")) << shell.opened[2];
  EXPECT_EQ(warnings(), 1);
}

TEST_F(WindowModelTest, PlayOutcomes) {
  struct Case {
    const char* name;
    int32_t gate;
    bool running;
    std::string lastError;
    std::string wantText;
    BoxIcon wantIcon;
  };
  const Case cases[] = {
      {"pending", patchGatePending, false, "", std::string(kVerifying), BoxIcon::kInformation},
      {"run active, blocked", patchGateBlocked, true, "x", std::string(kVerifying),
       BoxIcon::kInformation},
      {"blocked with error", patchGateBlocked, false, "  disco lleno \n",
       "disco lleno" + std::string(kRetryHint), BoxIcon::kWarning},
      {"blocked without error", patchGateBlocked, false, " ",
       "No se pudo verificar que el cliente esté actualizado." + std::string(kRetryHint),
       BoxIcon::kWarning},
  };
  for (const Case& c : cases) {
    f.ctx->patch.patchGate.store(c.gate);
    f.ctx->patch.patchRunning.store(c.running ? 1 : 0);
    patchUIState state;
    state.LastError = c.lastError;
    f.ctx->patch.setPatchState(state);
    size_t before = f.window.boxes().size();
    click(1000, 800);
    std::vector<RecordedBox> boxes = f.window.boxes();
    ASSERT_EQ(boxes.size(), before + 1) << c.name;
    EXPECT_EQ(boxes.back().text, c.wantText) << c.name;
    EXPECT_EQ(boxes.back().caption, "Brightfold") << c.name;
    EXPECT_EQ(boxes.back().icon, c.wantIcon) << c.name;
  }
  EXPECT_TRUE(shell.games.empty());

  // Ready but the server is in maintenance: the verdict's box.
  f.ctx->patch.patchRunning.store(0);
  f.ctx->patch.patchGate.store(patchGateReady);
  common::LauncherPayload p = openPayload();
  p.Access.Status = "maintenance";
  p.Access.Maintenance = true;
  f.ctx->state.publishPayload(p);
  AccessBlock verdict = operationalAccessBlock(true, p, *f.ctx->state.config());
  ASSERT_TRUE(verdict.blocked);
  click(1000, 800);
  EXPECT_EQ(f.window.boxes().back().text, verdict.message);
  EXPECT_EQ(f.window.boxes().back().caption, verdict.title);
  EXPECT_EQ(f.window.boxes().back().icon, BoxIcon::kWarning);
  EXPECT_TRUE(shell.games.empty());

  // Ready and open: the game starts.
  f.ctx->state.publishPayload(openPayload());
  std::string game = f.dir().Write("StartGame.exe", "game");
  click(1000, 800);
  ASSERT_EQ(shell.games.size(), 1u);
  EXPECT_EQ(std::filesystem::path(shell.games[0].path), std::filesystem::path(game));
}

// When ACTUALIZAR's final box opens, the screen already shows how the run
// ended: the label, the message line and the play button of its outcome, and
// no progress box of a run still at work.
TEST_F(WindowModelTest, TheFinalBoxOpensOnTheRunsOutcome) {
  model.update = [this] { runPatchUpdate(*f.ctx, /*interactive=*/true); };
  model.startTask = [](std::function<void()> work) { work(); };
  std::vector<std::string> drawn;
  f.window.on_box = [&] {
    testing_support::RecordingCanvas c;
    drawBottom(c, paintInput(model, nullptr));
    drawn = c.texts();
  };
  struct Case {
    const char* name;
    std::function<void()> setup;
    std::vector<std::string> shown;  // the label, the message line, the play button's texts
  };
  const Case cases[] = {
      {"every file applied", [] {},
       {"SERVIDOR DISPONIBLE", "Actualización completada · 2026.12.1"}},
      {"the client already current", [] {},
       {"SERVIDOR DISPONIBLE", "Cliente actualizado · 2026.12.1"}},
      {"a file failed",
       [&] {
         ASSERT_TRUE(std::filesystem::remove(f.dir().File("Readme.txt")));
         ASSERT_TRUE(f.cms.Fault("/patch/files/Readme.txt", "status=500"));
       },
       {"ACTUALIZACIÓN REQUERIDA", "Actualización incompleta", "ACTUALIZACIÓN REQUERIDA",
        "Pulsa ACTUALIZAR para reintentar"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.setup();
    drawn.clear();
    click(700, 800);
    ASSERT_FALSE(drawn.empty()) << "no final box: " << f.Log();
    std::vector<std::string> want = c.shown;
    std::vector<std::string> got = drawn;
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
  }
}

// A realm that signs lets the installed client be played only while the
// signed manifest the launcher last accepted is unexpired, whatever the
// payload later says of the update; a fresh signed manifest opens play again.
// Without a key nothing of this applies.
TEST(SignedPlayTest, PlayEndsWithTheExpiryOfTheLastAcceptedSignedManifest) {
  auto patcherOff = [](LauncherFixture& f) {
    f.EditPayload([](Value& p) { p["patcher"]["enabled"] = false; });
  };
  auto manifestGone = [](LauncherFixture& f) {
    ASSERT_TRUE(f.cms.Fault("/patch/manifest.json", "status=404"));
  };
  struct Case {
    const char* name;
    bool signing;
    std::function<void(LauncherFixture&)> later;  // before a run after the expiry; none: no run
  };
  const Case cases[] = {
      {"signed, no run since the gate opened", true, nullptr},
      {"signed, then the patcher off (update optional)", true, patcherOff},
      {"signed, then the manifest unreachable (update optional)", true, manifestGone},
      {"unsigned, no run since the gate opened", false, nullptr},
      {"unsigned, then the patcher off", false, patcherOff},
      {"unsigned, then the manifest unreachable", false, manifestGone},
  };
  const common::PrivateKey key = testing_support::NewSigningKey();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LauncherFixture f;
    ASSERT_TRUE(f.cms.ready()) << f.cms.failure();
    FakeShell shell;
    WindowModel model{*f.ctx, shell};
    if (c.signing) {
      testing_support::SignSite(f.cms, key);
      testing_support::RequireSignatures(f, key);
    }
    runPatchUpdate(*f.ctx, /*interactive=*/false);
    ASSERT_EQ(f.ctx->patch.patchGate.load(), patchGateReady) << f.Log();
    handleClick(model, 1000, 800);
    ASSERT_EQ(shell.games.size(), 1u);
    std::string expiry;
    if (c.signing) {
      auto served = common::json::Parse(testing_support::Served(f.cms, "/patch/manifest.json"));
      ASSERT_TRUE(served);
      expiry = common::FormatUtcTime(common::DecodeSignedFacts(*served).value().expires);
    }

    // A day after the stand-in's seven days of validity.
    f.clock.Advance(std::chrono::duration_cast<std::chrono::milliseconds>(
        common::UtcNow() + std::chrono::days(8) - f.clock.WallNow()));
    if (c.later) {
      c.later(f);
      runPatchUpdate(*f.ctx, /*interactive=*/false);
    }
    handleClick(model, 1000, 800);
    if (!c.signing) {
      EXPECT_EQ(shell.games.size(), 2u) << f.Log();
      EXPECT_TRUE(f.window.boxes().empty());
      continue;
    }
    EXPECT_EQ(shell.games.size(), 1u);
    std::vector<RecordedBox> boxes = f.window.boxes();
    EXPECT_EQ(boxes.size(), 1u) << f.Log();
    if (boxes.size() == 1u) {
      EXPECT_EQ(boxes[0].text, "El parche firmado del servidor caducó el " + expiry +
                                   ". No se puede jugar hasta recibir uno nuevo; si no llega, "
                                   "avisa al administrador del servidor." +
                                   std::string(kRetryHint));
      EXPECT_EQ(boxes[0].icon, BoxIcon::kWarning);
    }
    EXPECT_EQ(f.ctx->patch.patchGate.load(), patchGateBlocked);
    EXPECT_EQ(f.ctx->patch.snapshot().Message, "Parche firmado caducado");
    EXPECT_NE(f.Log().find("PATCH STOP signed patch-manifest expired at " + expiry), std::string::npos)
        << f.Log();

    // The operator signs again: the next run takes it and play is back.
    ASSERT_TRUE(f.cms.ClearFaults());
    f.EditPayload([](Value& p) { p["patcher"]["enabled"] = true; });
    testing_support::EditSiteSettings(f.cms, [](Value& s) { s["signed_valid_days"] = 30; });
    runPatchUpdate(*f.ctx, /*interactive=*/false);
    EXPECT_EQ(f.ctx->patch.patchGate.load(), patchGateReady) << f.ctx->patch.snapshot().LastError;
    handleClick(model, 1000, 800);
    EXPECT_EQ(shell.games.size(), 2u);
  }
}

}  // namespace
}  // namespace launcher::ui
