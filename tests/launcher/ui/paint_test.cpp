// What a frame draws, through the recording canvas.

#include "launcher/ui/paint.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "launcher/state/patch_state.h"
#include "support/recording_canvas.h"

namespace launcher::ui {
namespace {

using testing_support::DrawCall;
using testing_support::RecordingCanvas;

// Only the name, online flag and player count are set; every other server field keeps its default.
common::Server MakeServer(std::string name, bool online, int64_t players) {
  common::Server s;
  s.ServerName = std::move(name);
  s.IsOnline = online;
  s.Players = players;
  return s;
}

// All four sections are shown, access is open and play is enabled, so each drawing test starts
// from a payload that hides or blocks nothing.
common::LauncherPayload OpenPayload() {
  common::LauncherPayload p;
  p.UI.ShowServers = p.UI.ShowNews = p.UI.ShowEvents = p.UI.ShowCapacity = true;
  p.Access.Status = "open";
  p.Access.PlayEnabled = true;
  return p;
}

// Wraps the payload in a shared const pointer and marks the fetch as successful; payloadErr keeps
// its default.
LauncherSnapshot Snapshot(common::LauncherPayload p) {
  LauncherSnapshot s;
  s.payload = std::make_shared<const common::LauncherPayload>(std::move(p));
  s.payloadOK = true;
  return s;
}

TEST(DrawTopTest, CountsOnlineServersAndTheirPlayers) {
  common::LauncherPayload p = OpenPayload();
  // Only online servers count: A and B give "2" servers and 10 + 5 = 15 players, while offline C's
  // 7 players are left out.
  p.Servers = {MakeServer("A", true, 10), MakeServer("B", true, 5), MakeServer("C", false, 7)};
  RecordingCanvas c;
  drawTop(c, Snapshot(p));
  EXPECT_EQ(c.textAt({955, 158, 62, 58})->text, "2");
  EXPECT_EQ(c.textAt({1170, 158, 62, 58})->text, "15");
  // 13685 + 5 = 13690, drawn with a space as the thousands separator.
  p.Servers[0].Players = 13685;
  RecordingCanvas large;
  drawTop(large, Snapshot(p));
  EXPECT_EQ(large.textAt({1170, 158, 62, 58})->text, "13 690");

  RecordingCanvas none;
  // With no payload at all, both counters show an em dash.
  drawTop(none, LauncherSnapshot{});
  EXPECT_EQ(none.textAt({955, 158, 62, 58})->text, "\u2014");
  EXPECT_EQ(none.textAt({1170, 158, 62, 58})->text, "\u2014");
  // The box covers the picture's header area in both cases.
  EXPECT_EQ(none.fillsAt({942, 151, 430, 76}).size(), 1u);
}

// The counters' labels agree with their numbers: one server, one player.
TEST(DrawTopTest, LabelsInTheSingularForOne) {
  struct Case {
    std::vector<common::Server> servers;
    const char* servers_label;
    const char* players_label;
  };
  // The label is singular only when the count is exactly one. In the second case one server is
  // online (B is offline) but it has 0 players. In the third case two servers are online and they
  // hold 1 player. An empty list gives plural labels.
  const Case cases[] = {
      {{MakeServer("A", true, 1)}, "SERVIDOR", "JUGADOR"},
      {{MakeServer("A", true, 0), MakeServer("B", false, 9)}, "SERVIDOR", "JUGADORES"},
      {{MakeServer("A", true, 1), MakeServer("B", true, 0)}, "SERVIDORES", "JUGADOR"},
      {{}, "SERVIDORES", "JUGADORES"},
  };
  for (const Case& k : cases) {
    common::LauncherPayload p = OpenPayload();
    p.Servers = k.servers;
    RecordingCanvas c;
    drawTop(c, Snapshot(p));
    EXPECT_EQ(c.textAt({1022, 165, 126, 24})->text, k.servers_label) << k.servers.size();
    EXPECT_EQ(c.textAt({1237, 165, 126, 24})->text, k.players_label) << k.servers.size();
  }
  RecordingCanvas none;
  drawTop(none, LauncherSnapshot{});
  // Before any payload the labels stay plural next to the dashes.
  EXPECT_EQ(none.textAt({1022, 165, 126, 24})->text, "SERVIDORES") << "before the payload: \u2014";
}

TEST(DrawSectionsTest, ConnectingOfflineAndReturningPanels) {
  const rect serverMessage{115, 340, 555, 34};
  struct Case {
    const char* name;
    bool payloadOK, payloadErr;
    const char* serverText;  // nullptr: the panels are drawn instead
  };
  // Both failing cases still carry a payload listing Valdoria-1. The check below shows it is not
  // drawn unless payloadOK is true, while payloadErr picks between the connecting and the offline
  // text.
  const Case cases[] = {
      {"start-up", false, false, "CONECTANDO CON EL CMS..."},
      {"failed refresh", false, true, "CMS SIN CONEXIÓN · pulsa ACTUALIZAR para reintentar"},
      {"fetch succeeded again", true, false, nullptr},
  };
  common::LauncherPayload p = OpenPayload();
  p.Servers = {MakeServer("Valdoria-1", true, 3)};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    LauncherSnapshot s = Snapshot(p);
    s.payloadOK = k.payloadOK;
    s.payloadErr = k.payloadErr;
    RecordingCanvas c;
    drawSections(c, s);
    if (k.serverText) {
      EXPECT_EQ(c.textAt(serverMessage)->text, k.serverText);
      // The news and events areas fall back to their no-data texts together with the server
      // message.
      EXPECT_EQ(c.textAt({1025, 340, 320, 30})->text, "Sin datos disponibles.");
      EXPECT_EQ(c.textAt({80, 615, 460, 30})->text, "Sin agenda disponible.");
      EXPECT_FALSE(c.findText("Valdoria-1")) << "a failed fetch hides the last payload";
    } else {
      EXPECT_FALSE(c.textAt(serverMessage));
      EXPECT_TRUE(c.findText("Valdoria-1"));
    }
  }
}

TEST(DrawServersTest, CapacityViewAndLoadBar) {
  // These three colours are the bar fills the cases expect for the red, yellow and green load
  // levels.
  const Color red = rgb(0xD2, 0x41, 0x3C), yellow = rgb(0xDD, 0xB0, 0x37),
              green = rgb(0x2F, 0xB5, 0x55);
  struct Case {
    const char* name;
    std::optional<double> occupancy;
    const char* loadLevel;
    int64_t capacity;
    const char* players;
    std::optional<int64_t> barWidth;  // nullopt: no fill of the bar
    const char* percent;              // nullptr: no bar at all
    Color barColor;
  };
  // The bar's fill starts at 159,358, one point inside the 512-wide outline, so a full bar is 510
  // wide. 50% gives 255 and 20% gives 102. 99.9% gives 509 with the label "100%". 150% is held at
  // 510 and "100%". 0.1% of 510 is 0.51, which gives no fill and "0%". The level text matches red
  // and yellow in any case; "amber" and an empty level fall to green. With capacity 0 the players
  // are shown alone and no bar is drawn.
  const Case cases[] = {
      {"over full", 150.0, "green", 600, "300 / 600", 510, "100%", green},
      {"absent percentage", std::nullopt, "", 600, "300 / 600", std::nullopt, "0%", green},
      {"a tenth of a percent", 0.1, "red", 600, "300 / 600", std::nullopt, "0%", red},
      {"RED in capitals", 50.0, "RED", 600, "300 / 600", 255, "50%", red},
      {"yellow", 99.9, "Yellow", 600, "300 / 600", 509, "100%", yellow},
      {"amber counts as green", 20.0, "amber", 600, "300 / 600", 102, "20%", green},
      {"no capacity: plain players, no bar", 50.0, "red", 0, "300", std::nullopt, nullptr, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    common::LauncherPayload p = OpenPayload();
    common::Server s = MakeServer("S", true, 300);
    s.Capacity = k.capacity;
    // The capacity is marked as configured in every case, so only the capacity value itself
    // decides between the bar and plain players.
    s.CapacityConfigured = true;
    s.OccupancyPercent = k.occupancy;
    s.LoadLevel = k.loadLevel;
    p.Servers = {s};
    RecordingCanvas c;
    drawServers(c, p);
    EXPECT_EQ(c.textAt({575, 315, 125, 34})->text, k.players);
    if (!k.percent) {
      // Without a bar nothing is filled at the outline's rectangle.
      EXPECT_TRUE(c.fillsAt({158, 357, 512, 14}).empty());
      continue;
    }
    EXPECT_EQ(c.textAt({680, 351, 48, 24})->text, k.percent);
    std::optional<DrawCall> bar;
    // The fill is found by its origin because its width is what the case checks.
    for (const DrawCall& f : c.ofKind(DrawCall::Kind::kFill)) {
      if (f.r.x == 159 && f.r.y == 358) bar = f;
    }
    ASSERT_EQ(bar.has_value(), k.barWidth.has_value());
    if (bar) {
      EXPECT_EQ(bar->r, (rect{159, 358, *k.barWidth, 12}));
      EXPECT_EQ(bar->color, k.barColor);
    }
  }
}

TEST(DrawServersTest, TwoRowsAtMostAndStatusColours) {
  common::LauncherPayload p = OpenPayload();
  // Three servers but only two rows: C is not drawn.
  p.Servers = {MakeServer("A", true, 1), MakeServer("B", false, 2), MakeServer("C", true, 3)};
  RecordingCanvas c;
  drawServers(c, p);
  // Row dots sit at y 327 and 431, 104 apart. The online and offline dots get different colours,
  // and B's row also reads OFFLINE.
  EXPECT_EQ(c.fillsAt({122, 327, 13, 13}).at(0).color, rgb(0x42, 0xD7, 0x66));
  EXPECT_EQ(c.fillsAt({122, 431, 13, 13}).at(0).color, rgb(0xD2, 0x4C, 0x46));
  EXPECT_EQ(c.textAt({452, 419, 108, 34})->text, "OFFLINE");
  EXPECT_FALSE(c.findText("C"));

  p.Servers.clear();
  RecordingCanvas empty;
  drawServers(empty, p);
  // An empty, visible server list draws nothing at all.
  EXPECT_TRUE(empty.calls.empty()) << "an empty list leaves the panel empty, without a message";

  p.UI.ShowServers = false;
  RecordingCanvas hidden;
  drawServers(hidden, p);
  // When servers are hidden, the only text drawn is the hidden notice.
  EXPECT_EQ(hidden.texts(),
            std::vector<std::string>{"Servidores ocultos desde el panel administrativo."});
}

TEST(DrawNewsTest, FirstPostClippedAndDated) {
  common::LauncherPayload p = OpenPayload();
  common::Post post;
  post.Title = "Temporada 4";
  // Only the date part of PublishedAt is drawn.
  post.PublishedAt = "2025-01-31T18:00:00Z";
  // A 400-character excerpt is cut to 154 characters plus an ellipsis and drawn wrapped in its
  // box.
  post.Excerpt = std::string(400, 'a');
  common::Post second = post;
  second.Title = "Otra";
  p.News = {post, second};
  RecordingCanvas c;
  drawNews(c, p);
  EXPECT_EQ(c.textAt({1030, 350, 280, 22})->text, "2025-01-31");
  DrawCall excerpt = *c.textAt({1030, 382, 320, 84});
  EXPECT_EQ(excerpt.text, std::string(154, 'a') + "\u2026");
  EXPECT_EQ(excerpt.format, TextFormat::kWrap);
  // Only the first post is drawn.
  EXPECT_FALSE(c.findText("Otra"));

  p.UI.ShowNews = false;
  RecordingCanvas hidden;
  drawNews(hidden, p);
  EXPECT_EQ(hidden.texts(),
            std::vector<std::string>{"Noticias ocultas desde el panel administrativo."});

  p.UI.ShowNews = true;
  p.News.clear();
  RecordingCanvas none;
  drawNews(none, p);
  EXPECT_EQ(none.texts(), std::vector<std::string>{"Sin publicaciones."});
}

TEST(DrawEventsTest, FiveRowsWithStatusTags) {
  common::LauncherPayload p = OpenPayload();
  // Seven events but five rows: Evento 4 is drawn and Evento 5 is not. Event 0 is active, the rest
  // upcoming, and event 1 has a blank time.
  for (int i = 0; i < 7; ++i) {
    common::Event e;
    e.Name = "Evento " + std::to_string(i);
    e.Status = i == 0 ? "active" : "upcoming";
    e.LocalTime = i == 1 ? "  " : "18:00";
    p.Events.push_back(e);
  }
  RecordingCanvas c;
  drawEvents(c, p);
  EXPECT_TRUE(c.findText("Evento 4"));
  EXPECT_FALSE(c.findText("Evento 5"));
  // Rows are 28 apart, from y 593 for the first to 621 for the second.
  DrawCall active = *c.textAt({310, 593, 160, 24});
  EXPECT_EQ(active.text, "[ACTIVE]");
  EXPECT_EQ(active.color, rgb(0x52, 0xA8, 0xF0));
  DrawCall upcoming = *c.textAt({310, 621, 160, 24});
  EXPECT_EQ(upcoming.text, "[UPCOMING]");
  EXPECT_EQ(upcoming.color, rgb(0xDD, 0xB7, 0x55));
  // A blank local time is drawn as "--:--".
  EXPECT_EQ(c.textAt({82, 621, 74, 24})->text, "--:--");
  // The tag is drawn after the name, whose rectangle ends before the tag's.
  EXPECT_EQ(c.calls.back().text, "[UPCOMING]");
  for (int i = 0; i < 5; ++i) {
    const DrawCall name = *c.findText("Evento " + std::to_string(i));
    EXPECT_EQ(name.r.x, 164);
    // Each name starts at x 164 and must end before x 310, where the tag's rectangle begins.
    EXPECT_LT(name.r.x + name.r.w, 310) << i;
  }

  p.Events.clear();
  RecordingCanvas none;
  drawEvents(none, p);
  EXPECT_EQ(none.texts(),
            std::vector<std::string>{"No hay eventos pendientes en la agenda de hoy."});
}

// The bottom area for the gate, the run and the access state.
class DrawBottomTest : public testing::Test {
 protected:
  // Builds paint input with an open payload, the given patch gate and run flag, and an optional
  // progress value; the other patch fields stay at their defaults.
  PaintInput Input(int32_t gate, bool running, double progress = 0) {
    PaintInput in;
    in.state = Snapshot(OpenPayload());
    in.patchGate = gate;
    in.patchRunning = running;
    in.patchState.Progress = progress;
    return in;
  }
  // Fixed rectangles of the play overlay's title and line, the access label, and the progress
  // box's title and detail.
  static constexpr rect kOverlayTitle{952, 784, 421, 32};
  static constexpr rect kOverlayLine{952, 818, 421, 20};
  static constexpr rect kLabel{960, 720, 420, 26};
  static constexpr rect kProgressTitle{628, 788, 232, 22};
  static constexpr rect kDetail{626, 827, 236, 17};
};

TEST_F(DrawBottomTest, PlayOverlayRules) {
  PaintInput maintenance = Input(patchGateReady, false);
  common::LauncherPayload p = OpenPayload();
  p.Access.Maintenance = true;
  p.Access.Message = std::string(80, 'm');
  maintenance.state = Snapshot(p);
  struct Case {
    const char* name;
    PaintInput in;
    const char* title;  // nullptr: play is possible, no overlay
    std::string line;
  };
  // The pending gate reads as verifying at progress 12 and as updating at 45, and as verifying
  // when no run is active. The maintenance message of 80 characters is cut to 63 plus an ellipsis.
  // Only the ready and open case draws no overlay box.
  const Case cases[] = {
      {"ready and open", Input(patchGateReady, false), nullptr, ""},
      {"access blocks: title and clipped message", maintenance, "MANTENIMIENTO",
       std::string(63, 'm') + "\u2026"},
      {"verifying at 12", Input(patchGatePending, true, 12), "VERIFICANDO CLIENTE...",
       "JUGAR se habilitará al terminar"},
      {"updating at 45", Input(patchGatePending, true, 45), "ACTUALIZANDO  45%",
       "Espera mientras se aplican los archivos"},
      {"blocked gate", Input(patchGateBlocked, false), "ACTUALIZACIÓN REQUERIDA",
       "Pulsa ACTUALIZAR para reintentar"},
      {"pending, no run", Input(patchGatePending, false), "VERIFICANDO CLIENTE...",
       "JUGAR se habilitará al terminar"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    RecordingCanvas c;
    drawBottom(c, k.in);
    if (!k.title) {
      EXPECT_TRUE(c.fillsAt({940, 766, 445, 86}).empty());
      continue;
    }
    EXPECT_EQ(c.fillsAt({940, 766, 445, 86}).size(), 1u);
    EXPECT_EQ(c.textAt(kOverlayTitle)->text, k.title);
    EXPECT_EQ(c.textAt(kOverlayLine)->text, k.line);
  }
}

TEST_F(DrawBottomTest, MaintenanceWithEmptyMessage) {
  common::LauncherPayload p = OpenPayload();
  // The maintenance status alone, with the flag and the message left empty, still blocks play. The
  // line then falls back to a default text.
  p.Access.Status = "maintenance";
  PaintInput in = Input(patchGateReady, false);
  in.state = Snapshot(p);
  RecordingCanvas c;
  drawBottom(c, in);
  EXPECT_EQ(c.textAt(kOverlayTitle)->text, "MANTENIMIENTO");
  EXPECT_EQ(c.textAt(kOverlayLine)->text, "Servidor en mantenimiento.");
  DrawCall label = *c.textAt(kLabel);
  EXPECT_EQ(label.text, "MANTENIMIENTO");
  // The access label and its dot at 942,729 share one colour.
  EXPECT_EQ(label.color, rgb(0xDD, 0xB0, 0x37));
  EXPECT_EQ(c.fillsAt({942, 729, 10, 10}).at(0).color, rgb(0xDD, 0xB0, 0x37));
}

TEST_F(DrawBottomTest, HoverFrames) {
  // Hover frames are told apart from other borders by this colour alone.
  const Color gold = rgb(0xF3, 0xC7, 0x65);
  struct Case {
    const char* name;
    int32_t gate;
    bool running;
    Region hover;
    std::optional<rect> frame;
    bool underline;
  };
  // Play is framed only while the gate is ready, refresh is framed during a run, and the website
  // button is framed too. The news link gets an underline instead of a frame. An overlay region
  // hovered here frames nothing in the bottom area.
  const Case cases[] = {
      {"play while possible", patchGateReady, false, Region::kPlay, rect{932, 758, 461, 102},
       false},
      {"play while pending: no frame", patchGatePending, false, Region::kPlay, std::nullopt,
       false},
      {"refresh during a run", patchGatePending, true, Region::kRefresh, rect{614, 780, 260, 68},
       false},
      {"website", patchGateReady, false, Region::kWebsite, rect{55, 780, 248, 68}, false},
      {"news link underline", patchGateReady, false, Region::kNewsAll, std::nullopt, true},
      {"an overlay entry frames nothing here", patchGateReady, false, Region::kApply,
       std::nullopt, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Progress 50 for every case, so a running case always draws the progress box as well.
    PaintInput in = Input(k.gate, k.running, 50);
    in.hoverName = k.hover;
    RecordingCanvas c;
    drawBottom(c, in);
    std::vector<DrawCall> frames;
    for (const DrawCall& b : c.ofKind(DrawCall::Kind::kBorder)) {
      if (b.color == gold) frames.push_back(b);
    }
    ASSERT_EQ(frames.size(), k.frame ? 1u : 0u);
    if (k.frame) {
      EXPECT_EQ(frames[0].r, *k.frame);
    }
    auto lines = c.ofKind(DrawCall::Kind::kLine);
    ASSERT_EQ(lines.size(), k.underline ? 1u : 0u);
    if (k.underline) {
      EXPECT_EQ((std::array{lines[0].x1, lines[0].y1, lines[0].x2, lines[0].y2}),
                (std::array<int64_t, 4>{1260, 288, 1370, 288}));
    }
  }
}

TEST_F(DrawBottomTest, ProgressBox) {
  struct Case {
    double progress;
    int64_t bytesDone, bytesTotal, filesDone, filesTotal;
    std::optional<int64_t> bar;
    const char* title;
    const char* detail;
  };
  // The bar fill starts at 633,813. Progress 45 gives 99, 100 gives 222, and 140 is held at 222
  // with "100%". Progress 0.3 still draws a 2-wide bar, while 0 draws none. The detail is
  // "Preparando..." with no counts, and lists file counts alone when there are no bytes. 1536
  // bytes reads as 1.5 KB and 1048576 as 1.0 MB. File and byte counts are joined when both are
  // present.
  const Case cases[] = {
      {45, 0, 0, 0, 0, 99, "ACTUALIZANDO  45%", "Preparando..."},
      {0.3, 0, 0, 40, 120, 2, "ACTUALIZANDO  0%", "Verificando 40/120 archivos"},
      {0, 0, 0, 0, 0, std::nullopt, "ACTUALIZANDO  0%", "Preparando..."},
      {100, 1536, 1048576, 0, 0, 222, "ACTUALIZANDO  100%", "1.5 KB / 1.0 MB"},
      {140, 1536, 1048576, 3, 7, 222, "ACTUALIZANDO  100%", "3/7  ·  1.5 KB / 1.0 MB"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.progress);
    PaintInput in = Input(patchGatePending, true, k.progress);
    in.patchState.BytesDone = k.bytesDone;
    in.patchState.BytesTotal = k.bytesTotal;
    in.patchState.FilesDone = k.filesDone;
    in.patchState.FilesTotal = k.filesTotal;
    RecordingCanvas c;
    drawBottom(c, in);
    EXPECT_EQ(c.fillsAt({618, 784, 252, 60}).size(), 1u);
    EXPECT_EQ(c.textAt(kProgressTitle)->text, k.title);
    EXPECT_EQ(c.textAt(kDetail)->text, k.detail);
    std::optional<DrawCall> bar;
    for (const DrawCall& f : c.ofKind(DrawCall::Kind::kFill)) {
      if (f.r.x == 633 && f.r.y == 813) bar = f;
    }
    ASSERT_EQ(bar.has_value(), k.bar.has_value());
    if (bar) {
      EXPECT_EQ(bar->r.w, *k.bar);
    }
  }
  RecordingCanvas idle;
  drawBottom(idle, Input(patchGateReady, false));
  // With the gate ready and no run, the progress box is not drawn.
  EXPECT_TRUE(idle.fillsAt({618, 784, 252, 60}).empty()) << "no box without a run";
}

TEST_F(DrawBottomTest, PatchMessageLine) {
  const rect kLine{600, 750, 318, 24};
  PaintInput in = Input(patchGateReady, false);
  in.patchState.Message = "Descargando";
  in.patchState.CurrentFile = std::string(60, 'f');
  RecordingCanvas c;
  drawBottom(c, in);
  // The patch message and the current file are joined by a middle dot. The 60-character file name
  // is cut to 33 characters plus an ellipsis.
  EXPECT_EQ(c.textAt(kLine)->text, "Descargando · " + std::string(33, 'f') + "\u2026");

  in.patchState.Message = " \t";
  RecordingCanvas blank;
  drawBottom(blank, in);
  // A message of only blanks counts as empty and suppresses the whole line.
  EXPECT_FALSE(blank.textAt(kLine)) << "a blank message draws no line, even with a file";
}

TEST(DrawSettingsTest, ItemsAndResolutionList) {
  PaintInput in;
  in.overlay.settingsOpen = true;
  in.overlay.selectedWindowMode = 0;
  in.overlay.selectedResolution = 7;
  in.overlay.useRecommended = true;
  // Screen size 1366 x 768 feeds only the monitor line here.
  in.screenWidth = 1366, in.screenHeight = 768;
  RecordingCanvas closed;
  drawSettings(closed, in);
  // The field follows selectedResolution, index 7 being 1440 x 900, with the recommended suffix
  // because the box is ticked. Drawing does not pick the entry itself; on this screen size the
  // model's tick picks 1280 x 720.
  EXPECT_EQ(closed.textAt({1005, 270, 310, 44})->text, "1440 x 900  (Recomendada)");
  EXPECT_EQ(closed.textAt({990, 700, 360, 18})->text, "Aplicará: 1440 x 900");
  EXPECT_EQ(closed.textAt({990, 676, 360, 22})->text, "Monitor: 1366 x 768");
  EXPECT_EQ(closed.textAt({985, 80, 335, 38})->text, "\u2699  CONFIGURACIÓN");
  EXPECT_TRUE(closed.findText("\u2713")) << "the box is ticked";
  // Full screen selected: its toggle has the selected border.
  auto borders = closed.ofKind(DrawCall::Kind::kBorder);
  // Returns 0xFFFFFFFF when no border has that rectangle, so a missing border fails the
  // comparisons below.
  auto borderOf = [&](rect r) {
    for (const auto& b : borders) {
      if (b.r == r) return b.color;
    }
    return Color{0xFFFFFFFF};
  };
  // The full screen toggle at x 1178 has the selected border and the windowed toggle at x 990 the
  // plain one, matching mode 0.
  EXPECT_EQ(borderOf({1178, 190, 175, 42}), rgb(0x51, 0xB1, 0xE5));
  EXPECT_EQ(borderOf({990, 190, 175, 42}), rgb(0x49, 0x5E, 0x6E));
  EXPECT_FALSE(closed.findText("800 x 600")) << "the list is closed";
  EXPECT_EQ(closed.calls.back().text, "APLICAR") << "the buttons come last";

  in.overlay.resolutionListOpen = true;
  in.overlay.useRecommended = false;
  RecordingCanvas open;
  drawSettings(open, in);
  EXPECT_FALSE(open.findText("\u2713"));
  // The open list has 11 entries, each 28 tall from y 317. Row 6 gets the highlight fill while
  // selectedResolution is 7.
  for (int i = 0; i < 11; ++i) {
    rect item{990, 317 + 28 * i, 363, 28};
    auto fills = open.fillsAt(item);
    ASSERT_EQ(fills.size(), 1u) << i;
    EXPECT_EQ(fills[0].color, i == 6 ? rgb(0x16, 0x43, 0x64) : rgb(0x0A, 0x1C, 0x28)) << i;
    // Each label is set in from the list's edge as the field's value is.
    EXPECT_TRUE(open.textAt({1005, item.y, 348, 28})) << i;
  }
  EXPECT_EQ(open.textAt({1005, 317, 348, 28})->text, "800 x 600");
  // The list outline follows the first entry's fill.
  size_t firstFill = 0, outline = 0;
  // Records the call positions of the first entry's fill and of the 11 x 28 = 308 tall list
  // outline.
  for (size_t i = 0; i < open.calls.size(); ++i) {
    if (open.calls[i].kind == DrawCall::Kind::kFill && open.calls[i].r == rect{990, 317, 363, 28}) firstFill = i;
    if (open.calls[i].kind == DrawCall::Kind::kBorder && open.calls[i].r == rect{990, 317, 363, 308}) outline = i;
  }
  EXPECT_EQ(outline, firstFill + 1);
}

TEST(SettingsButtonTest, HoverFollowsTheHitTable) {
  PaintInput in;
  in.overlay.settingsOpen = true;
  // Hovering apply changes only the apply button's fill; cancel keeps its normal fill.
  in.hoverName = Region::kApply;
  RecordingCanvas c;
  drawSettings(c, in);
  EXPECT_EQ(c.fillsAt({1193, 718, 160, 52}).at(0).color, rgb(0xD0, 0x9D, 0x3A));
  EXPECT_EQ(c.fillsAt({990, 718, 160, 52}).at(0).color, rgb(0x08, 0x1E, 0x2C));
}

TEST(PaintTest, OrderAndOverlayOnlyWhileOpen) {
  PaintInput in;
  in.state = Snapshot(OpenPayload());
  in.patchGate = patchGateReady;
  RecordingCanvas closed;
  paint(closed, in);
  // The full 1440 x 900 background is the first call.
  EXPECT_EQ(closed.calls.front().r, (rect{0, 0, 1440, 900})) << "the background comes first";
  EXPECT_FALSE(closed.findText("PANTALLA"));
  in.overlay.settingsOpen = true;
  RecordingCanvas open;
  paint(open, in);
  // With the overlay open its buttons are the last calls, so the overlay is drawn over everything
  // else.
  EXPECT_EQ(open.calls.back().text, "APLICAR");
}

}  // namespace
}  // namespace launcher::ui
