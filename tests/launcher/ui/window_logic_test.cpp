/*
 * Drives the window's logic without a desktop. A WindowModel is built over a LauncherFixture's
 * context and a FakeShell, clicks and pointer moves go through handleClick and onMouseMove, and
 * the effects are read back from the shell's counters, the fixture window's recorded boxes and
 * repaints, and the log. Work that a click hands to model.startTask is only queued in tasks, so a
 * test sees that a run began without it running. The free tests cover the pure rules: hit names,
 * the drag zone, centring, URL filtering and word splitting. The last test checks the start-up
 * order of runLauncherWindow.
 */
#include "launcher/ui/window_logic.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/base/json.h"
#include "common/display/display.h"
#include "launcher/app.h"
#include "launcher/platform/bitmap.h"
#include "launcher/platform/native_window.h"
#include "launcher/state/play_decision.h"
#include "launcher/ui/hit_regions.h"
#include "support/launcher_fixture.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"

namespace launcher::ui {
namespace {

using testing_support::LauncherFixture;
using testing_support::RecordedBox;

// The box text expected while the patch gate is pending, or while it is blocked and a run is still
// active.
constexpr std::string_view kVerifying =
    "El launcher está verificando y actualizando el cliente. JUGAR se habilitará "
    "automáticamente cuando termine.";
// Appended after each blocked-without-a-run message, whether or not an error text is known.
constexpr std::string_view kRetryHint = "\n\nPulsa ACTUALIZAR para volver a verificar.";

// The shell without a desktop: records what the clicks ask of it. A test may
// route startGame to the real platform start.
class FakeShell : public WindowShell {
 public:
  void close() override { ++closes; }
  void minimize() override { ++minimizes; }
  ScreenSize screenSize() override { return screen; }
  // Each start is recorded first. realStart, when set, decides the outcome; otherwise startError
  // does, and an empty one counts as a successful start, which lets close or minimise follow.
  std::optional<int64_t> startGame(const GameStart& game) override {
    games.push_back(game);
    if (realStart) return realStart(game);
    return startError;
  }
  void openExternal(std::string_view url) override { opened.emplace_back(url); }

  int closes = 0;
  int minimizes = 0;
  ScreenSize screen{1920, 1080};
  std::vector<GameStart> games;
  std::optional<int64_t> startError;
  std::function<std::optional<int64_t>(const GameStart&)> realStart;
  std::vector<std::string> opened;
};

class WindowLogicTest : public ::testing::Test {
 protected:
  WindowLogicTest() {
    // Queues the work instead of running it, so a click's background work never runs during a test
    // and tasks counts how many were started.
    model.startTask = [this](std::function<void()> work) { tasks.push_back(std::move(work)); };
  }

  void click(int64_t x, int64_t y) { handleClick(model, x, y); }
  // The gear toggles the overlay, so it is clicked only when the overlay is closed.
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
  // Copies the current config and publishes the changed copy, so fields the change leaves alone
  // keep their values.
  void setConfig(const std::function<void(common::Config&)>& change) {
    common::Config c = *f.ctx->state.config();
    change(c);
    f.ctx->state.setConfig(c);
  }
  // Counts the WARNING: markers in the whole log; tests compare the count before and after an
  // action.
  int warnings() const {
    std::string log = f.Log();
    int n = 0;
    for (size_t at = log.find("WARNING:"); at != std::string::npos; at = log.find("WARNING:", at + 1))
      ++n;
    return n;
  }

  LauncherFixture f;
  FakeShell shell;
  // Declared after f and shell because members are built in order and the model is given
  // references into both.
  WindowModel model{*f.ctx, shell};
  std::vector<std::function<void()>> tasks;
};

TEST(HitTest, EdgesAndOverlayOnlyNames) {
  struct Case {
    int64_t x, y;
    bool settingsOpen;
    std::string_view want;
  };
  // Worked edges: close starts at x 1350 and min ends at 1349, gear spans 1253 to 1301, and the
  // title buttons stop at y 51. The overlay's names answer only while it is open, yet 1300,280
  // still names newsall with the overlay open, and refresh at 700,800 lies outside it.
  const Case cases[] = {
      {1350, 0, false, "close"},     {1349, 0, false, "min"},
      {1439, 51, false, "close"},    {1440, 10, false, ""},
      {1350, 52, false, ""},         {1302, 51, false, "min"},
      {1301, 0, false, "gear"},      {1253, 0, false, "gear"},
      {1252, 0, false, ""},          {1000, 200, false, ""},
      {1000, 200, true, "window"},   {1352, 231, true, "fullscreen"},
      {1300, 280, true, "newsall"},  {1000, 280, true, "resolution"},
      {1000, 650, true, "recommended"}, {1000, 720, true, "cancel"},
      {1200, 720, true, "apply"},    {1000, 100, true, ""},
      {932, 758, false, "play"},     {1392, 859, false, "play"},
      {1393, 859, false, ""},        {700, 800, true, "refresh"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(hitName(c.x, c.y, c.settingsOpen), c.want)
        << c.x << "," << c.y << " open=" << c.settingsOpen;
}

TEST(WindowShellRules, DragZoneAndCentring) {
  struct Drag {
    int64_t x, y;
    bool drags;
  };
  // Rows above y 42 start a drag up to x 1252; from the gear's left edge at 1253 rightwards, the
  // title buttons take the press instead.
  for (Drag d : {Drag{500, 41, true}, Drag{500, 42, false}, Drag{0, 0, true},
                 Drag{1252, 10, true}, Drag{1253, 10, false}, Drag{1302, 41, false},
                 Drag{1439, 0, false}})
    EXPECT_EQ(startsDrag(d.x, d.y), d.drags) << d.x << "," << d.y;

  struct Centre {
    ScreenSize screen;
    int64_t x, y;
  };
  // The figures match a 1440 by 900 window centred with integer halves: 1920 gives (1920 - 1440) /
  // 2 = 240, 1443 gives 1, 1441 gives 0 by truncation, and 1366 x 768, smaller than the window,
  // clamps to 0.
  for (Centre c : {Centre{{1920, 1080}, 240, 90}, Centre{{1366, 768}, 0, 0},
                   Centre{{1441, 901}, 0, 0}, Centre{{1443, 1000}, 1, 50}}) {
    WindowOrigin o = windowOrigin(c.screen);
    EXPECT_EQ(o.x, c.x) << c.screen.width;
    EXPECT_EQ(o.y, c.y) << c.screen.height;
  }
}

TEST_F(WindowLogicTest, HoverRepaintsOnlyWhenTheNameChanges) {
  // Only moves that change hoverName repaint: one onto play, then one off into empty space, so two
  // invalidations.
  int before = f.window.invalidations.load();
  EXPECT_TRUE(onMouseMove(model, 1000, 800));  // onto play
  EXPECT_FALSE(onMouseMove(model, 1010, 810));  // within play
  EXPECT_FALSE(onMouseMove(model, 1390, 857));
  EXPECT_EQ(model.st.hoverName, "play");
  EXPECT_TRUE(onMouseMove(model, 10, 400));  // empty space
  EXPECT_FALSE(onMouseMove(model, 20, 410));
  EXPECT_EQ(model.st.hoverName, "");
  EXPECT_EQ(f.window.invalidations.load() - before, 2);
}

TEST_F(WindowLogicTest, TitleButtonsCloseAndMinimiseWithoutRepaint) {
  int before = f.window.invalidations.load();
  click(1350, 0);
  click(1349, 51);
  EXPECT_EQ(shell.closes, 1);
  EXPECT_EQ(shell.minimizes, 1);
  // Close and minimise go to the shell alone; the window is never invalidated for them.
  EXPECT_EQ(f.window.invalidations.load(), before);
}

TEST_F(WindowLogicTest, OverlayClicksComeFirstAndOutsideClicksReachTheScreen) {
  openOverlay();
  // Hovers as newsall, but the click toggles the resolution list.
  click(1300, 280);
  EXPECT_TRUE(model.st.overlay.resolutionListOpen);
  EXPECT_TRUE(shell.opened.empty());
  click(1300, 280);
  EXPECT_FALSE(model.st.overlay.resolutionListOpen);

  // Inside the panel, on nothing: absorbed.
  OverlayState before = model.st.overlay;
  // Both clicks must be absorbed: one lands on blank panel space, and the other on the drawn close
  // mark, which is not a hit region.
  click(1000, 100);
  click(1360, 90);  // the drawn "x"
  EXPECT_EQ(model.st.overlay.settingsOpen, before.settingsOpen);
  EXPECT_TRUE(tasks.empty());
  EXPECT_TRUE(shell.opened.empty());

  // Outside the panel, on ACTUALIZAR: a run on its own task, overlay open.
  click(700, 800);
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_TRUE(model.st.overlay.settingsOpen);
  // The log line shows the click was handled even though its queued work has not run.
  EXPECT_NE(f.Log().find("PATCH button clicked"), std::string::npos);

  // Mode choices.
  click(1000, 200);
  // Window mode 1 is windowed and 0 is full screen.
  EXPECT_EQ(model.st.overlay.selectedWindowMode, 1);
  click(1352, 231);
  EXPECT_EQ(model.st.overlay.selectedWindowMode, 0);

  // The gear closes overlay and list.
  click(1300, 280);
  // The list was reopened just before, so the gear is seen closing overlay and list at once.
  click(1260, 10);
  EXPECT_FALSE(model.st.overlay.settingsOpen);
  EXPECT_FALSE(model.st.overlay.resolutionListOpen);
  // Closed: the overlay's rectangles are plain screen again.
  click(1000, 200);
  // Once the overlay is closed, the same point is empty screen, so the mode stays 0.
  EXPECT_EQ(model.st.overlay.selectedWindowMode, 0);
}

TEST_F(WindowLogicTest, ResolutionListEntries) {
  struct Case {
    int64_t x, y;
    bool selects;
    int64_t index;
  };
  // Entries answer from x 990 to 1352; one pixel past either edge leaves every field as the loop
  // set it. y 317 picks entry 1, 345 picks entry 2 and 624 picks entry 11.
  const Case cases[] = {
      {1352, 317, true, 1}, {1353, 317, false, 0}, {1000, 345, true, 2},
      {990, 624, true, 11}, {989, 320, false, 0},
  };
  for (const Case& c : cases) {
    openOverlay();
    // Each case starts from the same state, so a selection, which clears useRecommended and closes
    // the list, can be told from a miss.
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

TEST_F(WindowLogicTest, LinksBeforeAndAfterThePayload) {
  // Before any payload, news and events open under a local http base, while website and webshop
  // open nothing.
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
  // The file: address must be refused and logged once, while the relative website path opens
  // ending in /inicio.
  p.Links.Webshop = "file:///etc/passwd";
  f.ctx->state.publishPayload(p);
  click(100, 800);
  click(400, 800);
  ASSERT_EQ(shell.opened.size(), 3u);
  EXPECT_TRUE(shell.opened[2].ends_with("/inicio")) << shell.opened[2];
  EXPECT_EQ(warnings(), 1);
}

TEST_F(WindowLogicTest, PlayOutcomes) {
  struct Case {
    const char* name;
    int32_t gate;
    bool running;
    std::string lastError;
    std::string wantText;
    BoxIcon wantIcon;
  };
  // An active run shows the verifying text even when an error is set. Otherwise the error, trimmed
  // of white space, comes before the retry hint, and a blank error gives a fixed message.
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
    // Only the last error matters here; the other state fields are set empty or zero.
    f.ctx->patch.setPatchState("", "", 0, 0, 0, 0, 0, c.lastError);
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
  // The expected box comes from operationalAccessBlock itself rather than a copy of its wording.
  AccessBlock verdict = operationalAccessBlock(true, p, *f.ctx->state.config());
  ASSERT_TRUE(verdict.blocked);
  click(1000, 800);
  EXPECT_EQ(f.window.boxes().back().text, verdict.message);
  EXPECT_EQ(f.window.boxes().back().caption, verdict.title);
  EXPECT_EQ(f.window.boxes().back().icon, BoxIcon::kWarning);
  EXPECT_TRUE(shell.games.empty());

  // Ready and open: the game starts.
  f.ctx->state.publishPayload(openPayload());
  // Writing StartGame.exe in the fixture folder makes the default game executable exist; the two
  // are compared as paths, not strings.
  std::string game = f.dir().Write("StartGame.exe", "game");
  click(1000, 800);
  ASSERT_EQ(shell.games.size(), 1u);
  EXPECT_EQ(std::filesystem::path(shell.games[0].path), std::filesystem::path(game));
}

TEST_F(WindowLogicTest, LaunchMissingGameAndFailedStart) {
  // CloseOnLaunch is on so the failed start below can show that a failure neither closes nor
  // minimises.
  setConfig([](common::Config& c) { c.CloseOnLaunch = true; });
  launchGame(model);
  ASSERT_EQ(f.window.boxes().size(), 1u);
  EXPECT_TRUE(f.window.boxes()[0].text.starts_with("No se encontró el ejecutable del juego:\n"));
  EXPECT_NE(f.window.boxes()[0].text.find("StartGame.exe"), std::string::npos);
  EXPECT_EQ(f.window.boxes()[0].icon, BoxIcon::kError);
  EXPECT_TRUE(shell.games.empty());

  f.dir().Write("StartGame.exe", "game");
  // A non-empty startError stands for a failed start, and its value is shown as the code.
  shell.startError = 5;
  launchGame(model);
  ASSERT_EQ(f.window.boxes().size(), 2u);
  EXPECT_EQ(f.window.boxes()[1].text, "Windows no pudo iniciar el juego. Código: 5");
  EXPECT_EQ(shell.closes, 0);
  EXPECT_EQ(shell.minimizes, 0);
}

TEST_F(WindowLogicTest, AfterLaunchTheWindowClosesOrMinimises) {
  f.dir().Write("StartGame.exe", "game");
  struct Case {
    bool close, minimize;
    int wantCloses, wantMinimizes;
  };
  // With both options on, closing wins over minimising.
  for (Case c : {Case{true, true, 1, 0}, Case{true, false, 1, 0}, Case{false, true, 0, 1},
                 Case{false, false, 0, 0}}) {
    // The shell outlives the loop, so its counters are reset for each case.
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
TEST_F(WindowLogicTest, LaunchStartsTheGameAsARealProcess) {
  std::filesystem::create_directories(f.dir().File("juego"));
  std::string name = testing_support::ExecutableFileName("brightfold_test_child");
  std::filesystem::copy_file(testing_support::SiblingProgram("brightfold_test_child"),
                             f.dir().File("juego") + "/" + name);
  setConfig([&](common::Config& c) {
    c.GameExecutable = name;
    // Quoted words keep their inner double spaces. The record file name is relative, so it is
    // written into the working folder.
    c.GameArguments = "record \"out file.json\" \"two  words\" plain";
    c.WorkingDirectory = "juego";
  });
  shell.realStart = [this](const GameStart& g) {
    // Sends the start to the real platform call and logs through the context.
    return platform::startGameProcess(g, nullptr, [this](std::string_view l) { f.ctx->log(l); });
  };
  launchGame(model);
  // The message is built only when the assertion fails, that is when a box exists.
  ASSERT_TRUE(f.window.boxes().empty()) << f.window.boxes()[0].text;

  std::string out = f.dir().File("juego") + "/out file.json";
  // Waits up to 200 times 50 ms, ten seconds in all, for the child to write its record. The extra
  // 100 ms gives a file that has just appeared time to be finished before it is parsed.
  for (int i = 0; i < 200 && !std::filesystem::exists(out); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto recorded = common::json::Parse(testing_support::ReadAll(out));
  ASSERT_TRUE(recorded.has_value()) << testing_support::ReadAll(out);
  std::vector<std::string> args = (*recorded)["args"].get<std::vector<std::string>>();
  EXPECT_EQ(args, (std::vector<std::string>{"record", "out file.json", "two  words", "plain"}));
  // equivalent matches the two folders as the same file-system entry, however each is spelled.
  EXPECT_TRUE(std::filesystem::equivalent((*recorded)["cwd"].get<std::string>(),
                                          f.dir().File("juego")));
}

TEST_F(WindowLogicTest, OpenURLOnlyHandsWebAddressesToTheShell) {
  struct Case {
    std::string address;
    std::string opened;  // "" when refused
  };
  // Accepted: http or https in any letter case, with a host, an optional numeric port and a user
  // part, trimmed of surrounding white space. Refused, each with one warning naming the address:
  // other schemes, drive and share paths, an empty host, a space in the host, backslashes, a
  // non-numeric port and an unclosed bracket.
  const Case cases[] = {
      {"http://127.0.0.1/news", "http://127.0.0.1/news"},
      {"  https://localhost:8443/a?b=c#d \t", "https://localhost:8443/a?b=c#d"},
      {"HTTPS://[::1]/tienda", "HTTPS://[::1]/tienda"},
      {"http://user@localhost/", "http://user@localhost/"},
      {"file:///C:/Windows/system32/calc.exe", ""},
      {"C:\\Windows\\system32\\calc.exe", ""},
      {"\\\\server\\share\\x.exe", ""},
      {"javascript:alert(1)", ""},
      {"ftp://localhost/x", ""},
      {"http://", ""},
      {"http:///path", ""},
      {"http://local host/", ""},
      {"http:\\\\localhost\\x", ""},
      {"https://localhost:80x/", ""},
      {"https://[::1/", ""},
      {"mailto:someone@localhost", ""},
      {"news", ""},
  };
  for (const Case& c : cases) {
    shell.opened.clear();
    int before = warnings();
    openURL(model, c.address);
    if (c.opened.empty()) {
      EXPECT_TRUE(shell.opened.empty()) << c.address;
      EXPECT_EQ(warnings(), before + 1) << c.address;
      EXPECT_NE(f.Log().find(c.address), std::string::npos) << c.address;
    } else {
      EXPECT_EQ(shell.opened, std::vector<std::string>{c.opened}) << c.address;
      EXPECT_EQ(warnings(), before) << c.address;
    }
  }
  // Blank text is no address at all: nothing opened, nothing logged.
  int before = warnings();
  openURL(model, " \t ");
  openURL(model, "");
  EXPECT_TRUE(shell.opened.empty());
  EXPECT_EQ(warnings(), before);
}

TEST(SplitShellWords, QuotingRules) {
  struct Case {
    std::string text;
    std::vector<std::string> words;
  };
  // Double quotes let a backslash escape a quote but keep backslash-n as two characters; single
  // quotes are literal. Outside quotes a backslash escapes a space. Quoted and unquoted parts that
  // touch join into one word, and '' is an empty word.
  const Case cases[] = {
      {"", {}},
      {"   ", {}},
      {"-a  -b\t-c", {"-a", "-b", "-c"}},
      {"\"two words\" 'single $x \\n'", {"two words", "single $x \\n"}},
      {"a\\ b \"q\\\"uote\" \"\\n\"", {"a b", "q\"uote", "\\n"}},
      {"pre\"mid dle\"post ''", {"premid dlepost", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(splitShellWords(c.text), c.words) << c.text;
}

TEST_F(WindowLogicTest, OverlayStateFromTheFiles) {
  // No file: full screen, 1920 x 1080, box unticked.
  openOverlay();
  EXPECT_EQ(model.st.overlay.selectedWindowMode, 0);
  EXPECT_EQ(common::ResolutionByIndex(model.st.overlay.selectedResolution).Label, "1920 x 1080");
  EXPECT_FALSE(model.st.overlay.useRecommended);

  // A 1366 x 768 screen: ticking selects 1280 x 720; unticking keeps it.
  shell.screen = {1366, 768};
  // The screen is set before the tick, so the recommended entry follows shell.screen at the moment
  // of the click.
  click(1000, 650);
  EXPECT_TRUE(model.st.overlay.useRecommended);
  EXPECT_EQ(common::ResolutionByIndex(model.st.overlay.selectedResolution).Label, "1280 x 720");
  click(1000, 650);
  EXPECT_FALSE(model.st.overlay.useRecommended);
  EXPECT_EQ(common::ResolutionByIndex(model.st.overlay.selectedResolution).Label, "1280 x 720");

  // Cancel, then the gear: the files' values again.
  ASSERT_TRUE(common::WriteGameDisplay(f.ctx->layout.LauncherOption, 7, 1, "acc", 3));
  // The file holds entry 7, shown as 1440 x 900, and mode 1. Windowed is picked and then
  // cancelled, and the mode is forced to 0, so only the gear's reload from the file can set it
  // back to 1.
  click(1000, 200);
  click(1000, 720);  // cancel
  EXPECT_FALSE(model.st.overlay.settingsOpen);
  model.st.overlay.selectedWindowMode = 0;
  click(1260, 10);
  EXPECT_EQ(model.st.overlay.selectedWindowMode, 1);
  EXPECT_EQ(common::ResolutionByIndex(model.st.overlay.selectedResolution).Label, "1440 x 900");

  // The preference on: the recommended entry for this screen.
  ASSERT_TRUE(common::SaveDisplayPrefs(f.ctx->layout.DisplayPrefs, true));
  // Closing and reopening reloads both files; with the preference on, the entry follows the 1366 x
  // 768 screen.
  click(1260, 10);
  click(1260, 10);
  EXPECT_TRUE(model.st.overlay.useRecommended);
  EXPECT_EQ(common::ResolutionByIndex(model.st.overlay.selectedResolution).Label, "1280 x 720");
}

TEST_F(WindowLogicTest, ApplyWritesBothFilesAndCloses) {
  ASSERT_TRUE(common::WriteGameDisplay(f.ctx->layout.LauncherOption, 7, 1, "acc", 3));
  openOverlay();
  shell.screen = {1366, 768};
  click(1000, 650);  // tick: recommended computed again at apply
  // The screen changes after the tick. The saved entry is the one for 1600 x 900, and the file's
  // other fields (mode 1, "acc", 3) are kept.
  shell.screen = {1600, 900};
  model.st.overlay.resolutionListOpen = true;
  click(1200, 720);
  common::ReadDisplayResult read = common::ReadGameDisplay(f.ctx->layout.LauncherOption);
  EXPECT_EQ(read.display,
            (common::GameDisplay{common::BestResolutionForScreen(1600, 900).Index, 1, "acc", 3}));
  EXPECT_TRUE(common::LoadDisplayPrefs(f.ctx->layout.DisplayPrefs).use_recommended);
  EXPECT_FALSE(model.st.overlay.settingsOpen);
  EXPECT_FALSE(model.st.overlay.resolutionListOpen);
  ASSERT_EQ(f.window.boxes().size(), 1u);
  EXPECT_EQ(f.window.boxes()[0].text,
            "Configuración de pantalla guardada.\n\nSe aplicará al iniciar el juego.");
  EXPECT_EQ(f.window.boxes()[0].icon, BoxIcon::kInformation);
}

// A LauncherOption.if that cannot be replaced (here a folder in its place,
// which even an administrator cannot overwrite).
TEST_F(WindowLogicTest, ApplyFailureKeepsTheOverlayAndChoices) {
  std::filesystem::create_directories(f.ctx->layout.LauncherOption);
  std::filesystem::create_directories(f.ctx->layout.LauncherOption + "/x");
  openOverlay();
  click(1000, 200);  // windowed
  model.st.overlay.selectedResolution = 3;
  click(1200, 720);
  ASSERT_EQ(f.window.boxes().size(), 1u);
  EXPECT_TRUE(f.window.boxes()[0].text.starts_with("No se pudo guardar LauncherOption.if:\n"));
  EXPECT_EQ(f.window.boxes()[0].caption, "Configuración");
  EXPECT_EQ(f.window.boxes()[0].icon, BoxIcon::kError);
  EXPECT_TRUE(model.st.overlay.settingsOpen);
  EXPECT_EQ(model.st.overlay.selectedWindowMode, 1);
  EXPECT_EQ(model.st.overlay.selectedResolution, 3);
  // After LauncherOption.if fails, the preference file is not written either.
  EXPECT_FALSE(std::filesystem::exists(f.ctx->layout.DisplayPrefs));
}

// A window that records the start-up steps instead of showing anything.
class StepWindow : public platform::NativeWindow {
 public:
  explicit StepWindow(std::vector<std::string>& steps) : steps_(steps) {}
  void invalidate() override {}
  void postRepaint() override {}
  void box(std::string_view, std::string_view, BoxIcon) override {}
  void exitProcess(int) override {}
  void close() override {}
  void minimize() override {}
  ScreenSize screenSize() override { return {1920, 1080}; }
  std::optional<int64_t> startGame(const GameStart&) override { return std::nullopt; }
  void openExternal(std::string_view) override {}
  // Records the mode the model holds when the window is created and whether a background bitmap
  // was passed.
  void create(WindowModel& model, const Background& background) override {
    steps_.push_back("create mode=" + std::to_string(model.st.overlay.selectedWindowMode) +
                     (background.bitmap ? " bitmap" : " no-bitmap"));
  }
  void runMessageLoop() override { steps_.push_back("loop"); }

 private:
  std::vector<std::string>& steps_;
};

TEST(LauncherStartup, WindowBeforeBackgroundWorkThenTheLoop) {
  LauncherFixture f;
  // Mode 1 in the file must already be in the model when the window is created.
  ASSERT_TRUE(common::WriteGameDisplay(f.ctx->layout.LauncherOption, 7, 1, "", 0));
  std::vector<std::string> steps;
  StepWindow window(steps);
  // The start-up callback records whether the background's log line is already present, which
  // shows the background was loaded before the start-up work ran.
  runLauncherWindow(*f.ctx, window, platform::createDIBBitmap, [&](LauncherContext&) {
    bool logged = f.Log().find("OK: Vedeze background loaded 1440x900") != std::string::npos;
    steps.push_back(logged ? "startup after background log" : "startup");
  });
  EXPECT_EQ(steps, (std::vector<std::string>{"create mode=1 bitmap",
                                             "startup after background log", "loop"}));
  // quitting is 1 once the message loop has returned.
  EXPECT_EQ(f.ctx->state.quitting.load(), 1);
}

}  // namespace
}  // namespace launcher::ui
