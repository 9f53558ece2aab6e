/*
 * Checks the drawing helpers against a RecordingCanvas, which keeps each draw call so a test can
 * read back its rectangle, colour, font and text instead of pixels. clip and shortDate are plain
 * string helpers. groupedCount and fittingFont are checked together, so each figure's text is
 * proven to fit the font chosen for it. text, button and check are judged by the calls they leave
 * on the canvas.
 */
#include "launcher/ui/primitives.h"

#include <gtest/gtest.h>

#include "launcher/ui/hit_regions.h"
#include "support/recording_canvas.h"

namespace launcher::ui {
namespace {

using testing_support::RecordingCanvas;

TEST(ClipTest, TrimsAndCutsByCodePoints) {
  struct Case {
    std::string in;
    size_t n;
    std::string want;
  };
  // clip counts code points, not bytes, and the ellipsis uses one of them: 156 x's cut to 155 keep
  // 154 plus the ellipsis, while 155 fit whole. An invalid byte becomes one U+FFFD, a four-byte
  // character counts as one, and a no-break space is trimmed like other white space.
  const Case cases[] = {
      {"  abc  ", 5, "abc"},
      {std::string(156, 'x'), 155, std::string(154, 'x') + "\u2026"},
      {std::string(155, 'x'), 155, std::string(155, 'x')},
      {"ñandú ñandú", 5, "ñand\u2026"},
      {"a\xff" "bcdef", 4, "a\uFFFDb\u2026"},
      {"a\xff", 5, "a\uFFFD"},
      {"\u00a0 \t", 5, ""},
      {"𝔄𝔅𝔆𝔇𝔈", 4, "𝔄𝔅𝔆\u2026"},
  };
  for (const Case& c : cases) EXPECT_EQ(clip(c.in, c.n), c.want) << c.in;
}

TEST(ShortDateTest, FirstTenBytes) {
  EXPECT_EQ(shortDate("2025-01-31T18:00:00Z"), "2025-01-31");
  EXPECT_EQ(shortDate("2025-01"), "2025-01");
}

// The players' figures of the field, from a quiet realm to a million: the
// digits grouped from five on, the font a step smaller each time the figure
// would not fit (each character half the font's height wide here: at 33, a
// 62-pixel box holds 3 of them).
TEST(CountTest, GroupedAndNeverCut) {
  struct Case {
    int64_t n;
    const char* text;
    int height;
  };
  // With half-height characters, 1234 needs 66 pixels at 33 but only 58 at 29, so 29 is the first
  // height that fits the 62-pixel box.
  const Case cases[] = {
      {7, "7", 33},           {999, "999", 33},           {1234, "1234", 29},
      {13690, "13 690", 20},  {1000000, "1 000 000", 12}, {-12345, "-12 345", 16},
      {0, "0", 33},
  };
  const rect box{1170, 158, 62, 58};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(groupedCount(c.n), c.text);
    RecordingCanvas canvas;
    canvas.advance = 0.5;
    const Font f = fittingFont(canvas, c.text, box, font(kGeorgia, 33, 700), TextFormat::kCenter);
    EXPECT_EQ(f.height, c.height);
    EXPECT_EQ(f.face, kGeorgia);
    EXPECT_EQ(f.weight, 700);
    EXPECT_TRUE(canvas.fits(c.text, box, f, TextFormat::kCenter));
  }
  // Nothing fits: the smallest step, which text then cuts.
  RecordingCanvas canvas;
  canvas.advance = 0.5;
  // Twenty-five characters still need 125 pixels at height 10, yet 10 comes back as the floor.
  EXPECT_EQ(fittingFont(canvas, "9 223 372 036 854 775 807", box, font(kGeorgia, 33, 700),
                        TextFormat::kCenter)
                .height,
            10);
}

TEST(TextTest, BlankOrNulTextsDrawNothing) {
  RecordingCanvas c;
  const Font f = font(kSegoeUI, 13, 400);
  c.text("   ", {0, 0, 10, 10}, f, 0, TextFormat::kLeft);
  c.text("", {0, 0, 10, 10}, f, 0, TextFormat::kLeft);
  // The explicit length keeps the embedded NUL in the view, and such a text draws nothing.
  c.text(std::string_view("a\0b", 3), {0, 0, 10, 10}, f, 0, TextFormat::kLeft);
  EXPECT_TRUE(c.calls.empty());
  c.text(" a ", {0, 0, 10, 10}, f, 0, TextFormat::kLeft);
  ASSERT_EQ(c.texts().size(), 1u);
  EXPECT_EQ(c.texts()[0], " a ") << "drawn unchanged, not trimmed";
}

TEST(CompositeTest, ButtonToggleAndCheck) {
  RecordingCanvas hovered;
  // The last argument is the region under the pointer; here it is the button's own, which selects
  // the hover colours.
  button(hovered, Region::kApply, "APLICAR", true, Region::kApply);
  ASSERT_EQ(hovered.calls.size(), 3u);
  EXPECT_EQ(hovered.calls[0].color, rgb(0xD0, 0x9D, 0x3A));
  EXPECT_EQ(hovered.calls[1].color, rgb(0xF1, 0xC6, 0x64));
  EXPECT_EQ(hovered.calls[2].face, "Georgia");
  EXPECT_EQ(hovered.calls[2].height, 18);
  EXPECT_EQ(hovered.calls[2].weight, 700);
  EXPECT_EQ(hovered.calls[2].color, rgb(0x12, 0x10, 0x0C));
  EXPECT_EQ(hovered.calls[2].format, TextFormat::kCenter);

  // The pointer on another region.
  RecordingCanvas other;
  button(other, Region::kApply, "APLICAR", true, Region::kCancel);
  EXPECT_EQ(other.calls[0].r, (rect{1193, 718, 160, 52}));
  EXPECT_EQ(other.calls[0].color, rgb(0xAC, 0x7C, 0x2B));

  RecordingCanvas ticked;
  // The label's rectangle starts 30 pixels right of the row and is 30 narrower. The tick is the
  // third call, in the symbol face, and an unticked box draws no tick text.
  check(ticked, {990, 640, 340, 34}, "Usar", true);
  ASSERT_EQ(ticked.calls.size(), 4u);
  EXPECT_EQ(ticked.calls[0].r, (rect{990, 646, 20, 20}));
  EXPECT_EQ(ticked.calls[2].text, "\u2713");
  EXPECT_EQ(ticked.calls[2].face, "Segoe UI Symbol");
  EXPECT_EQ(ticked.calls[3].r, (rect{1020, 640, 310, 34}));
  RecordingCanvas unticked;
  check(unticked, {990, 640, 340, 34}, "Usar", false);
  EXPECT_EQ(unticked.texts(), std::vector<std::string>{"Usar"});
}

}  // namespace
}  // namespace launcher::ui
