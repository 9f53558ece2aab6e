// Texts longer than their rectangles, drawn by the platform's real canvas
// (Cairo and Pango on Linux, GDI on Windows) with its real fonts: a number is
// never cut, a name ends before what follows it, and a cut text ends inside
// its rectangle instead of at its edge.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "launcher/platform/bitmap.h"
#include "launcher/ui/paint.h"
#include "launcher/ui/palette.h"
#include "launcher/ui/primitives.h"

namespace launcher::platform {
namespace {

using ui::rect;

// The columns where a picture has ink within r: pixels that differ from
// another picture, or from one colour.
struct Ink {
  int64_t left = std::numeric_limits<int64_t>::max();
  int64_t right = -1;
  int64_t pixels = 0;
};

ui::Color At(const ui::Image& img, int64_t x, int64_t y) {
  const uint8_t* p = &img.pixels[static_cast<size_t>((y * img.width + x) * 4)];
  return ui::rgb(p[2], p[1], p[0]);
}

template <typename Differs>
Ink InkIn(rect r, Differs differs) {
  Ink ink;
  for (int64_t y = r.y; y < r.y + r.h; ++y) {
    for (int64_t x = r.x; x < r.x + r.w; ++x) {
      if (!differs(x, y)) continue;
      ++ink.pixels;
      ink.left = std::min(ink.left, x);
      ink.right = std::max(ink.right, x);
    }
  }
  return ink;
}

Ink InkAgainst(const ui::Image& img, const ui::Image& base, rect r) {
  return InkIn(r, [&](int64_t x, int64_t y) { return At(img, x, y) != At(base, x, y); });
}

common::LauncherPayload OpenPayload() {
  common::LauncherPayload p;
  p.UI.ShowServers = p.UI.ShowNews = p.UI.ShowEvents = true;
  p.Access.Status = "open";
  p.Access.PlayEnabled = true;
  return p;
}

// The whole frame for a payload, without a picture behind it.
ui::Image Frame(const common::LauncherPayload& p) {
  ui::PaintInput in;
  in.state.payload = std::make_shared<const common::LauncherPayload>(p);
  in.state.payloadOK = true;
  in.patchGate = patchGateReady;
  auto f = OffscreenFrame::Create(ui::kWindowWidth, ui::kWindowHeight);
  if (!f) return {};
  ui::paint((*f)->canvas(), in);
  return (*f)->pixels();
}

common::Server Server(std::string name, int64_t players) {
  common::Server s;
  s.ServerName = std::move(name);
  s.IsOnline = true;
  s.Players = players;
  return s;
}

// The players' total in its 62-pixel box: whole (four digits at 20 pixels or
// more), inside the box, never touching the edges where the box would cut it.
TEST(TextFitPixelsTest, PlayerTotalsFitTheirBox) {
  const rect box{1170, 158, 62, 58};
  struct Case {
    int64_t players;
    const char* text;
  };
  for (const Case& c : {Case{7, "7"}, Case{999, "999"}, Case{1234, "1234"},
                        Case{13690, "13 690"}, Case{1000000, "1 000 000"}}) {
    const int64_t players = c.players;
    SCOPED_TRACE(players);
    auto f = OffscreenFrame::Create(ui::kWindowWidth, ui::kWindowHeight);
    ASSERT_TRUE(f);
    ui::Canvas& canvas = (*f)->canvas();
    const ui::Font counter = ui::font(ui::kGeorgia, 33, 700);
    const ui::Font chosen = ui::fittingFont(canvas, c.text, box, counter, ui::TextFormat::kCenter);
    EXPECT_TRUE(canvas.fits(c.text, box, chosen, ui::TextFormat::kCenter)) << chosen.height;
    if (players < 10000) {
      EXPECT_GE(chosen.height, 20);
    }

    common::LauncherPayload p = OpenPayload();
    p.Servers = {Server("Valdoria-1", players)};
    const ui::Image img = Frame(p);
    ASSERT_FALSE(img.pixels.empty());
    Ink ink = InkIn(box, [&](int64_t x, int64_t y) {
      return At(img, x, y) != ui::palette::kPanelFill;
    });
    ASSERT_GT(ink.pixels, 20) << "the figure is drawn";
    EXPECT_GT(ink.left, box.x) << "cut at the left edge";
    EXPECT_LT(ink.right, box.x + box.w - 1) << "cut at the right edge";
  }
}

// Long names beside what follows them: an event name ends before its tag
// (whatever the tag), a server name and a news title end with their ellipsis
// inside their rectangles instead of being cut at the edge mid-letter.
TEST(TextFitPixelsTest, LongNamesEndBeforeWhatFollows) {
  const std::string longName = "Invasión de Dorados en la Puerta del Norte";
  struct Case {
    const char* name;
    void (*set)(common::LauncherPayload&, const std::string&, const char*);
    const char* tag;
    rect area;     // where the text may be drawn, and nothing follows it
    int64_t limit;  // the first column it must not reach
  };
  auto event = [](common::LauncherPayload& p, const std::string& name, const char* tag) {
    common::Event e;
    e.Name = name;
    e.Status = tag;
    e.LocalTime = "18:00";
    p.Events = {e};
  };
  auto server = [](common::LauncherPayload& p, const std::string& name, const char*) {
    p.Servers = {Server(name, 12)};
  };
  auto news = [](common::LauncherPayload& p, const std::string& name, const char*) {
    common::Post post;
    post.Title = name;
    post.PublishedAt = "2026-12-10T12:00:00Z";
    p.News = {post};
  };
  const Case cases[] = {
      {"event, active", event, "active", {82, 593, 470, 24}, 310},
      {"event, upcoming", event, "upcoming", {82, 593, 470, 24}, 310},
      {"event, another status", event, "finalizado", {82, 593, 470, 24}, 310},
      {"server name", server, "", {150, 315, 300, 34}, 156 + 280 - 1},
      {"news title", news, "", {1030, 316, 330, 32}, 1030 + 320 - 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    common::LauncherPayload without = OpenPayload(), with = OpenPayload();
    k.set(without, "", k.tag);
    k.set(with, longName + " " + longName, k.tag);
    const ui::Image base = Frame(without);
    const ui::Image img = Frame(with);
    ASSERT_FALSE(img.pixels.empty());
    Ink ink = InkAgainst(img, base, k.area);
    ASSERT_GT(ink.pixels, 20) << "the text is drawn";
    EXPECT_LT(ink.right, k.limit);
    EXPECT_GT(ink.right, k.limit - 60) << "and fills its space";
  }
}

}  // namespace
}  // namespace launcher::platform
