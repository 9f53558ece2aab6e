// What Canvas::text hands to the platform's drawText: the one place every
// drawn text passes, on both canvases.

#include "launcher/ui/canvas.h"

#include <gtest/gtest.h>

#include <string>

#include "common/base/text.h"
#include "support/recording_canvas.h"

namespace launcher::ui {
namespace {

using testing_support::RecordingCanvas;

size_t CodePoints(std::string_view s) {
  size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

TEST(CanvasTextTest, LineBreaksAndBlankTexts) {
  const rect r{900, 790, 440, 20};
  const Font f = font(kSegoeUI, 11, 400);
  const struct {
    const char* in;
    TextFormat format;
    const char* want;  // nullptr: nothing drawn
  } cases[] = {
      {"Temporada 4: nuevas alas y misiones", TextFormat::kLeft,
       "Temporada 4: nuevas alas y misiones"},
      {"Volvemos pronto.\n23:00 UTC", TextFormat::kCenter, "Volvemos pronto. 23:00 UTC"},
      {"Volvemos pronto.\r\n23:00 UTC", TextFormat::kTopLeft, "Volvemos pronto. 23:00 UTC"},
      {"Volvemos pronto.\u2028" "23:00 UTC", TextFormat::kRight, "Volvemos pronto. 23:00 UTC"},
      {"Volvemos pronto.\r\n23:00 UTC", TextFormat::kWrap, "Volvemos pronto.\n23:00 UTC"},
      {" \r\n ", TextFormat::kLeft, nullptr},
      {"", TextFormat::kWrap, nullptr},
  };
  for (const auto& c : cases) {
    RecordingCanvas canvas;
    canvas.text(c.in, r, f, rgb(1, 2, 3), c.format);
    if (c.want == nullptr) {
      EXPECT_TRUE(canvas.calls.empty()) << c.in;
    } else {
      ASSERT_EQ(canvas.texts().size(), 1u) << c.in;
      EXPECT_EQ(canvas.texts()[0], c.want);
    }
  }
}

// A text of a megabyte reaches the platform cut a little past what its
// rectangle could show even in the narrowest glyphs (a quarter of the font's
// height each), so the cut itself is never seen in ordinary text.
TEST(CanvasTextTest, HugeTextsReachThePlatformCutToTheirRectangle) {
  std::string megabyte;
  while (megabyte.size() < (1 << 20)) megabyte += "Temporada cuatro ";
  const struct {
    rect r;
    Font f;
    TextFormat format;
    size_t at_least, at_most;  // characters, the ellipsis included
  } cases[] = {
      {{1030, 316, 320, 32}, font(kGeorgia, 17, 700), TextFormat::kLeft, 4 * 320 / 17, 200},
      {{156, 315, 280, 34}, font(kGeorgia, 20, 700), TextFormat::kLeft, 4 * 280 / 20, 200},
      {{600, 750, 318, 24}, font(kSegoeUI, 11, 600), TextFormat::kCenter, 4 * 318 / 11, 250},
      {{0, 0, 1440, 20}, font(kSegoeUI, 10, 400), TextFormat::kRight, 4 * 1440 / 10, 1000},
      {{1030, 382, 320, 84}, font(kSegoeUI, 13, 400), TextFormat::kWrap,
       (4 * 320 / 13) * (84 / 13), 1500},
  };
  for (const auto& c : cases) {
    RecordingCanvas canvas;
    canvas.text(megabyte, c.r, c.f, rgb(1, 2, 3), c.format);
    ASSERT_EQ(canvas.texts().size(), 1u);
    const std::string drawn = canvas.texts()[0];
    EXPECT_GE(CodePoints(drawn), c.at_least) << c.r.w;
    EXPECT_LE(CodePoints(drawn), c.at_most) << c.r.w;
    ASSERT_TRUE(drawn.ends_with("\u2026"));
    EXPECT_TRUE(megabyte.starts_with(drawn.substr(0, drawn.size() - 3)));
  }
}

// A text wider than its rectangle is cut where the platform says it fits,
// with "…": between characters, a combining mark kept with its letter, the
// white space before the cut dropped. Here every character is half the font's
// height wide: 10 pixels at 20, so a rectangle 100 wide shows 10 of them.
TEST(CanvasTextTest, TextsWiderThanTheirRectangleEndWithAnEllipsis) {
  const Font f = font(kGeorgia, 20, 700);
  const struct {
    const char* name;
    std::string in;
    rect r;
    TextFormat format;
    std::string want;
  } cases[] = {
      {"fits", "Valdoria-1", {156, 315, 100, 34}, TextFormat::kLeft, "Valdoria-1"},
      {"cut", "Reino de los Dragones", {156, 315, 100, 34}, TextFormat::kLeft, "Reino de\u2026"},
      {"space before the cut dropped", "Reino  de los Dragones", {156, 315, 110, 34},
       TextFormat::kCenter, "Reino  de\u2026"},
      // Cut by code points, "Cafe…" would fit and turn the é into an e.
      {"a mark is never cut from its letter", "Cafe\u0301 de Ame\u0301rica", {0, 0, 50, 20},
       TextFormat::kRight, "Caf\u2026"},
      {"nothing but the ellipsis fits", "Reino", {0, 0, 15, 20}, TextFormat::kLeft, "\u2026"},
      {"not even that", "Reino", {0, 0, 5, 20}, TextFormat::kLeft, "\u2026"},
      {"wrapped: its lines' room", "uno dos tres cuatro cinco seis", {0, 0, 100, 50},
       TextFormat::kWrap, "uno dos tres cuatro\u2026"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingCanvas canvas;
    canvas.advance = 0.5;
    canvas.text(c.in, c.r, f, rgb(1, 2, 3), c.format);
    ASSERT_EQ(canvas.texts().size(), 1u);
    EXPECT_EQ(canvas.texts()[0], c.want);
    EXPECT_EQ(canvas.fits(c.in, c.r, f, c.format), c.want == c.in);
  }
  // DrawableText's own cut of a very long text counts as a cut.
  RecordingCanvas canvas;
  EXPECT_FALSE(canvas.fits(std::string(5000, 'a'), {0, 0, 100, 20}, f, TextFormat::kLeft));
  EXPECT_TRUE(canvas.fits("a\u2026", {0, 0, 100, 20}, f, TextFormat::kLeft));
}

}  // namespace
}  // namespace launcher::ui
