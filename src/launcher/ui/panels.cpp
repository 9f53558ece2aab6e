// The header counters and the server, news and events panels.

#include <algorithm>
#include <cstdio>
#include <string>

#include "common/base/text.h"
#include "launcher/ui/paint.h"
#include "launcher/ui/palette.h"
#include "launcher/ui/primitives.h"

namespace launcher::ui {
namespace {

namespace pal = palette;

// Folds text with UnicodeLower and compares the whole, so lower_word must already be lowercase;
// "Red" and "RED" both match "red".
bool EqualsFolded(std::string_view text, std::string_view lower_word) {
  return common::UnicodeLower(text) == lower_word;
}

// Rounds to a whole number through %.0f, so 47.6 gives "48%".
std::string Percent(double p) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.0f%%", p);
  return buf;
}

// One server row at vertical offset dy, where the status dot and the ONLINE or OFFLINE word share
// one colour.
void drawServer(Canvas& c, const common::Server& s, int64_t dy) {
  Color status = s.IsOnline ? pal::kStatusGood : pal::kStatusBad;
  c.fill({122, 327 + dy, 13, 13}, status);
  c.text(s.ServerName, {156, 315 + dy, 280, 34}, font(kGeorgia, 20, 700), pal::kServerName,
         TextFormat::kLeft);
  c.text(s.IsOnline ? "ONLINE" : "OFFLINE", {452, 315 + dy, 108, 34}, font(kSegoeUI, 14, 700),
         status, TextFormat::kLeft);
}

}  // namespace

// Falls back to a function-local static empty payload when none has arrived, so callers always get
// a reference to read.
const common::LauncherPayload& payloadOf(const LauncherSnapshot& s) {
  static const common::LauncherPayload kEmpty;
  return s.payload ? *s.payload : kEmpty;
}

void drawTop(Canvas& c, const LauncherSnapshot& s) {
  // Both counters show an em dash until a fetch succeeds; count and total stay 0 then, so the
  // labels read plural.
  std::string online = "\u2014", players = "\u2014";
  int64_t count = 0, total = 0;
  if (s.payloadOK) {
    // Only online servers count, and only their players are summed: two online servers with 1200
    // and 13690 players give "2" and "14 890".
    for (const common::Server& server : payloadOf(s).Servers) {
      if (!server.IsOnline) continue;
      ++count;
      total += server.Players;
    }
    online = groupedCount(count);
    players = groupedCount(total);
  }
  c.fill({942, 151, 430, 76}, pal::kPanelFill);
  c.border({942, 151, 430, 76}, pal::kHeaderFrame);
  c.line(1157, 162, 1157, 216, pal::kHeaderRule);

  const Color gold = pal::kCounter, label = pal::kCounterLabel, sub = pal::kCounterSubLabel;
  const Font counter = font(kGeorgia, 33, 700);
  const rect onlineBox{955, 158, 62, 58}, playersBox{1170, 158, 62, 58};
  // fittingFont shrinks the counter font instead of cutting a long number out of its 62-pixel box.
  c.text(online, onlineBox, fittingFont(c, online, onlineBox, counter, TextFormat::kCenter), gold,
         TextFormat::kCenter);
  // Singular only for exactly one; zero takes the plural.
  c.text(count == 1 ? "SERVIDOR" : "SERVIDORES", {1022, 165, 126, 24}, font(kSegoeUI, 12, 600),
         label, TextFormat::kLeft);
  c.text("ONLINE", {1022, 188, 126, 22}, font(kSegoeUI, 12, 400), sub, TextFormat::kLeft);
  c.text(players, playersBox, fittingFont(c, players, playersBox, counter, TextFormat::kCenter),
         gold, TextFormat::kCenter);
  c.text(total == 1 ? "JUGADOR" : "JUGADORES", {1237, 165, 126, 24}, font(kSegoeUI, 12, 600),
         label, TextFormat::kLeft);
  c.text("EN TOTAL", {1237, 188, 126, 22}, font(kSegoeUI, 12, 400), sub, TextFormat::kLeft);
}

void drawSections(Canvas& c, const LauncherSnapshot& s) {
  // Panels are drawn only when the last fetch succeeded; otherwise placeholder lines stand in for
  // all three, even while an older payload is still held.
  if (s.payloadOK) {
    const common::LauncherPayload& p = payloadOf(s);
    drawServers(c, p);
    drawNews(c, p);
    drawEvents(c, p);
    return;
  }
  // payloadErr picks the offline message, which points the user at the refresh button.
  c.text(s.payloadErr ? "CMS SIN CONEXIÓN · pulsa ACTUALIZAR para reintentar"
                      : "CONECTANDO CON EL CMS...",
         {115, 340, 555, 34}, font(kSegoeUI, 15, 600), pal::kConnecting, TextFormat::kCenter);
  c.text("Sin datos disponibles.", {1025, 340, 320, 30}, font(kSegoeUI, 14, 400), pal::kNoDataText,
         TextFormat::kLeft);
  c.text("Sin agenda disponible.", {80, 615, 460, 30}, font(kSegoeUI, 14, 400), pal::kNoDataText,
         TextFormat::kLeft);
}

void drawServers(Canvas& c, const common::LauncherPayload& p) {
  if (!p.UI.ShowServers) {
    c.text("Servidores ocultos desde el panel administrativo.", {110, 350, 560, 30},
           font(kSegoeUI, 14, 400), pal::kHiddenText, TextFormat::kCenter);
    return;
  }
  // At most the first two servers, each row 104 pixels below the previous one.
  size_t rows = std::min<size_t>(p.Servers.size(), 2);
  for (size_t i = 0; i < rows; ++i) {
    const common::Server& s = p.Servers[i];
    int64_t dy = 104 * static_cast<int64_t>(i);
    drawServer(c, s, dy);
    // The "players / capacity" form and the load bar need all three conditions; otherwise only the
    // player count is drawn and the loop moves on.
    bool capacityView = p.UI.ShowCapacity && s.CapacityConfigured && s.Capacity > 0;
    std::string players = capacityView
                              ? groupedCount(s.Players) + " / " + groupedCount(s.Capacity)
                              : groupedCount(s.Players);
    const rect playersBox{575, 315 + dy, 125, 34};
    c.text(players, playersBox,
           fittingFont(c, players, playersBox, font(kSegoeUI, 17, 600), TextFormat::kRight),
           pal::kServerPlayers, TextFormat::kRight);
    if (!capacityView) continue;

    c.fill({158, 357 + dy, 512, 14}, pal::kTrackFill);
    c.border({158, 357 + dy, 512, 14}, pal::kTrackFrame);
    // A missing occupancy counts as 0, and out-of-range values are clamped to 0..100 before both
    // the bar and the percentage use them.
    double pct = std::clamp(s.OccupancyPercent.value_or(0.0), 0.0, 100.0);
    // Any load level other than red or yellow, empty included, draws the low colour.
    Color bar = EqualsFolded(s.LoadLevel, "red")      ? pal::kLoadHigh
                : EqualsFolded(s.LoadLevel, "yellow") ? pal::kLoadMedium
                                                      : pal::kLoadLow;
    // The fill spans 510 pixels inside the 512-pixel frame and is truncated: 37.5 percent gives
    // 191 pixels.
    auto width = static_cast<int64_t>(510 * pct / 100);
    // A zero width, as at 0 percent, draws no fill at all.
    if (width > 0) c.fill({159, 358 + dy, width, 12}, bar);
    c.text(Percent(pct), {680, 351 + dy, 48, 24}, font(kSegoeUI, 12, 400), pal::kLoadPercent,
           TextFormat::kRight);
  }
}

void drawNews(Canvas& c, const common::LauncherPayload& p) {
  if (!p.UI.ShowNews) {
    c.text("Noticias ocultas desde el panel administrativo.", {1020, 350, 330, 30},
           font(kSegoeUI, 14, 400), pal::kHiddenText, TextFormat::kLeft);
    return;
  }
  if (p.News.empty()) {
    c.text("Sin publicaciones.", {1030, 340, 300, 30}, font(kSegoeUI, 15, 400), pal::kEmptyText,
           TextFormat::kLeft);
    return;
  }
  // Only the first post in the list is shown.
  const common::Post& post = p.News.front();
  c.text(post.Title, {1030, 316, 320, 32}, font(kGeorgia, 17, 700), pal::kNewsTitle,
         TextFormat::kLeft);
  c.text(shortDate(post.PublishedAt), {1030, 350, 280, 22}, font(kSegoeUI, 12, 400),
         pal::kNewsDate, TextFormat::kLeft);
  // The excerpt is trimmed and clipped to 155 characters before it wraps in its 84-pixel-high box.
  c.text(clip(post.Excerpt, 155), {1030, 382, 320, 84}, font(kSegoeUI, 13, 400),
         pal::kNewsExcerpt, TextFormat::kWrap);
}

void drawEvents(Canvas& c, const common::LauncherPayload& p) {
  if (!p.UI.ShowEvents) {
    c.text("Eventos ocultos desde el panel administrativo.", {82, 625, 500, 30},
           font(kSegoeUI, 14, 400), pal::kHiddenText, TextFormat::kLeft);
    return;
  }
  if (p.Events.empty()) {
    c.text("No hay eventos pendientes en la agenda de hoy.", {82, 625, 500, 30},
           font(kSegoeUI, 14, 400), pal::kEmptyText, TextFormat::kLeft);
    return;
  }
  // Up to five events, 28 pixels apart from y 593.
  size_t rows = std::min<size_t>(p.Events.size(), 5);
  for (size_t i = 0; i < rows; ++i) {
    const common::Event& e = p.Events[i];
    int64_t y = 593 + 28 * static_cast<int64_t>(i);
    // Status is compared uppercased, so "active" in any case gets the active colour; the tag also
    // shows it uppercased.
    std::string status = common::UnicodeUpper(e.Status);
    Color statusColor = status == "ACTIVE" ? pal::kEventActive : pal::kEventOther;
    // A blank or whitespace-only time shows as "--:--".
    std::string_view time =
        common::TrimSpace(e.LocalTime).empty() ? std::string_view("--:--") : e.LocalTime;
    c.text(time, {82, y, 74, 24}, font(kSegoeUI, 14, 400), pal::kEventTime,
           TextFormat::kLeft);
    // The name ends a few pixels before its tag.
    c.text(e.Name, {164, y, 140, 24}, font(kGeorgia, 14, 400), pal::kEventName,
           TextFormat::kLeft);
    c.text("[" + status + "]", {310, y, 160, 24}, font(kSegoeUI, 12, 600), statusColor,
           TextFormat::kLeft);
  }
}

}  // namespace launcher::ui
