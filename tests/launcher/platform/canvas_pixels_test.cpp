// The platform's real canvas (Cairo on Linux, GDI on Windows) drawn
// off-screen and read back pixel by pixel.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "common/base/text.h"
#include "launcher/platform/bitmap.h"
#include "launcher/ui/paint.h"

namespace launcher::platform {
namespace {

using ui::Color;
using ui::rgb;

// The tests treat a pixel of a new frame that nothing drew on as black, so kBlack means untouched.
constexpr Color kBlack = rgb(0, 0, 0);

class CanvasPixelsTest : public testing::Test {
 protected:
  // Creates a fresh 64x48 off-screen frame for each test. A failed creation stops the test with
  // the error's message, so the test body never draws on an empty frame.
  void SetUp() override {
    auto f = OffscreenFrame::Create(64, 48);
    ASSERT_TRUE(f) << f.error().message();
    frame = std::move(*f);
  }
  Color At(const ui::Image& image, int64_t x, int64_t y) {
    // Pixels are four bytes each, row after row, in blue, green, red order, so byte 2 is red and
    // byte 0 is blue. For x 3, y 2 in a 64-wide image the offset is (2 * 64 + 3) * 4 = 524. There
    // is no bounds check, so callers must keep x and y inside the image.
    const uint8_t* p = &image.pixels[static_cast<size_t>((y * image.width + x) * 4)];
    return rgb(p[2], p[1], p[0]);
  }
  // The right-most column with any ink in rows y0..y1.
  int64_t RightmostInk(const ui::Image& image, int64_t y0, int64_t y1) {
    // Starting at -1 makes rows with no ink return -1. y1 is exclusive, so (0, 24) scans rows 0 to
    // 23.
    int64_t right = -1;
    for (int64_t y = y0; y < y1; ++y) {
      for (int64_t x = 0; x < image.width; ++x) {
        if (At(image, x, y) != kBlack) right = std::max(right, x);
      }
    }
    return right;
  }
  std::unique_ptr<OffscreenFrame> frame;
};

TEST_F(CanvasPixelsTest, BorderColoursOnlyTheOutline) {
  const Color c = rgb(0xF3, 0xC7, 0x65);
  // The rectangle is x, y, width, height: a 20x20 box covering columns and rows 10 to 29. The
  // corners at 29 are inked and 30 lies outside.
  frame->canvas().border({10, 10, 20, 20}, c);
  ui::Image img = frame->pixels();
  struct Point {
    int64_t x, y;
    bool inked;
  };
  // Corners and edge midpoints must be inked. Points one step inside, the centre, and one step
  // past each side must stay black.
  const Point points[] = {{10, 10, true},  {29, 10, true},  {10, 29, true},  {29, 29, true},
                          {19, 10, true},  {10, 19, true},  {11, 11, false}, {20, 20, false},
                          {28, 28, false}, {30, 10, false}, {10, 30, false}, {9, 9, false}};
  for (const Point& p : points) {
    EXPECT_EQ(At(img, p.x, p.y), p.inked ? c : kBlack) << p.x << "," << p.y;
  }
}

TEST_F(CanvasPixelsTest, FillAndLineLeaveTheirFarEdges) {
  const Color c = rgb(0x42, 0xD7, 0x66);
  frame->canvas().fill({10, 10, 20, 20}, c);
  // Each line is 10 pixels long. The checks below show that it covers its start point up to one
  // pixel before its end point.
  frame->canvas().line(5, 40, 15, 40, c);
  frame->canvas().line(50, 5, 50, 15, c);
  ui::Image img = frame->pixels();
  EXPECT_EQ(At(img, 10, 10), c);
  EXPECT_EQ(At(img, 29, 29), c);
  EXPECT_EQ(At(img, 30, 15), kBlack) << "x + w is outside";
  EXPECT_EQ(At(img, 15, 30), kBlack) << "y + h is outside";
  EXPECT_EQ(At(img, 5, 40), c);
  EXPECT_EQ(At(img, 14, 40), c);
  EXPECT_EQ(At(img, 15, 40), kBlack) << "a line has no end point";
  EXPECT_EQ(At(img, 50, 14), c);
  EXPECT_EQ(At(img, 50, 15), kBlack);
}

TEST_F(CanvasPixelsTest, TextDrawsItsLastCharacterOutsideTheBMP) {
  const ui::Font f = ui::font(ui::kSegoeUI, 20, 400);
  const Color white = rgb(255, 255, 255);
  // Both bands are 24 rows high: the top one holds a plain W, the bottom one a W followed by a
  // character outside the Basic Multilingual Plane. If that character is dropped, both bands end
  // at the same column.
  frame->canvas().text("W", {2, 0, 60, 24}, f, white, ui::TextFormat::kLeft);
  frame->canvas().text("W\U0001D504", {2, 24, 60, 24}, f, white, ui::TextFormat::kLeft);
  ui::Image img = frame->pixels();
  int64_t plain = RightmostInk(img, 0, 24);
  int64_t astral = RightmostInk(img, 24, 48);
  ASSERT_GT(plain, 2) << "the plain text drew nothing";
  // Ink more than 4 columns further right means a glyph was drawn after the W.
  EXPECT_GT(astral, plain + 4) << "the character after W is missing";
}

// A single-line text wider than its rectangle ends with "…" inside it, at
// a character's end, where it was cut at the rectangle's edge mid-letter.
// "&" is a letter like any other: GDI's DrawText took "&&" for one "&" and a
// lone "&" for the mark of an underlined letter.
TEST_F(CanvasPixelsTest, AmpersandsDrawAsThemselves) {
  const ui::Font f = ui::font(ui::kSegoeUI, 16, 400);
  const Color white = rgb(255, 255, 255);
  // If && collapsed into one &, the two bands would end at the same column; the margin of 4
  // columns asks for a second glyph.
  frame->canvas().text("&", {2, 0, 60, 24}, f, white, ui::TextFormat::kLeft);
  frame->canvas().text("&&", {2, 24, 60, 24}, f, white, ui::TextFormat::kLeft);
  ui::Image img = frame->pixels();
  const int64_t one = RightmostInk(img, 0, 24), two = RightmostInk(img, 24, 48);
  ASSERT_GT(one, 2) << "a lone & drew nothing";
  EXPECT_GT(two, one + 4) << "&& drew one &";
}

TEST_F(CanvasPixelsTest, SingleLineTextWiderThanItsRectangleEndsWithAnEllipsis) {
  const Color white = rgb(255, 255, 255);
  const ui::Font f = ui::font(ui::kSegoeUI, 16, 700);
  // Sixteen bold W's cannot fit in 60 pixels. The two checks below ask that something is drawn,
  // reaching at least column 30, yet stays left of column 61.
  frame->canvas().text("WWWWWWWWWWWWWWWW", {2, 0, 60, 24}, f, white, ui::TextFormat::kLeft);
  ui::Image img = frame->pixels();
  EXPECT_LT(RightmostInk(img, 0, 24), 61) << "cut at the edge";
  EXPECT_GE(RightmostInk(img, 0, 24), 30);
  // The same text as the canvas cut it, drawn whole in a wider rectangle.
  auto whole = OffscreenFrame::Create(64, 48);
  ASSERT_TRUE(whole);
  std::string cut = "W";
  // Starting from one W, this keeps adding W's while one more W plus the ellipsis still fits the
  // same rectangle. The result is the longest prefix the cut text should keep.
  while ((*whole)->canvas().fits(cut + "W\u2026", {2, 0, 60, 24}, f, ui::TextFormat::kLeft)) {
    cut += "W";
  }
  (*whole)->canvas().text(cut + "\u2026", {2, 0, 62, 24}, f, white, ui::TextFormat::kLeft);
  ui::Image expected = (*whole)->pixels();
  int64_t differing = 0;
  for (int64_t y = 0; y < 24; ++y) {
    // Each comparison adds 1 when the colours differ and 0 when they match.
    for (int64_t x = 0; x < 64; ++x) differing += At(img, x, y) != At(expected, x, y);
  }
  EXPECT_EQ(differing, 0) << "not " << cut << "\u2026";
}

TEST_F(CanvasPixelsTest, LineBreaksAndControlCharactersOnOneLineDrawAsOneSpace) {
  const ui::Font f = ui::font(ui::kSegoeUI, 16, 400);
  const Color white = rgb(255, 255, 255);
  // Each drawn in the lower half, the same text with a space in the upper. A
  // tab drew as a box with GDI and as a tab stop with Pango.
  for (const char* text : {"a\nb", "a\r\nb", "a\rb", "a\vb", "a\u0085b", "a\u2028b",
                           "a\u2029b", "a\tb", "a\x01" "b", "a\x7f" "b", "a\u009b" "b"}) {
    // A new frame for each case, so text from an earlier case cannot remain. The top band holds "a
    // b" as the reference.
    auto f2 = OffscreenFrame::Create(64, 48);
    ASSERT_TRUE(f2);
    (*f2)->canvas().text("a b", {2, 0, 60, 24}, f, white, ui::TextFormat::kLeft);
    (*f2)->canvas().text(text, {2, 24, 60, 24}, f, white, ui::TextFormat::kLeft);
    ui::Image img = (*f2)->pixels();
    int64_t differing = 0;
    for (int64_t y = 0; y < 24; ++y) {
      // Compares each pixel with the one 24 rows below it. The bands can only be identical if the
      // case's separator drew exactly as one space.
      for (int64_t x = 0; x < 64; ++x) differing += At(img, x, y) != At(img, x, y + 24);
    }
    // Guards against a pass in which both bands stayed black.
    EXPECT_GT(RightmostInk(img, 0, 24), 2) << "the reference drew nothing";
    EXPECT_EQ(differing, 0) << common::EscapeInvalidUtf8(text);
  }
}

// A frame of the demo-like payload with one news title; the rest of the
// frame is the same whatever the title.
ui::Image FrameWithNewsTitle(const std::string& title, const ui::Background& background) {
  // Everything except the title is fixed: servers, news and events are shown, access is open with
  // play enabled, and the one post has a constant excerpt and date. Differences between two frames
  // can therefore come only from the title.
  common::LauncherPayload p;
  p.UI.ShowServers = p.UI.ShowNews = p.UI.ShowEvents = true;
  p.Access.Status = "open";
  p.Access.PlayEnabled = true;
  common::Post post;
  post.Title = title;
  post.Excerpt = "La cuarta temporada llega con alas de nivel tres.";
  post.PublishedAt = "2026-12-10T12:00:00Z";
  p.News = {post};
  ui::PaintInput in;
  in.state.payload = std::make_shared<const common::LauncherPayload>(p);
  in.state.payloadOK = true;
  in.patchGate = patchGateReady;
  in.background = &background;
  auto f = OffscreenFrame::Create(ui::kWindowWidth, ui::kWindowHeight);
  // A failed frame yields an empty Image; callers catch it through their emptiness and size
  // checks.
  if (!f) return {};
  ui::paint((*f)->canvas(), in);
  return (*f)->pixels();
}

TEST(FramePixelsTest, HugeTitlesAreDrawnInTheirRectangleOnly) {
  ui::Background background;
  background.image = ui::decodeImage(ui::embeddedBackgroundPNG());
  background.bitmap = createDIBBitmap(background.image);
  // The title's rectangle in frame coordinates. Any changed pixel outside it fails the test.
  const ui::rect kTitle{1030, 316, 320, 32};
  const ui::Image untitled = FrameWithNewsTitle("", background);
  ASSERT_FALSE(untitled.pixels.empty());
  std::string marks = "Z";
  // One letter followed by 70000 combining marks forms a single, very long cluster.
  for (int i = 0; i < 70000; ++i) marks += "\u0301";  // Pango aborted on it
  std::string megabyte;
  while (megabyte.size() < (1 << 20)) megabyte += "Temporada cuatro ";
  for (const std::string* title : {&marks, &megabyte}) {
    SCOPED_TRACE(title->substr(0, 20));
    const ui::Image img = FrameWithNewsTitle(*title, background);
    ASSERT_EQ(img.pixels.size(), untitled.pixels.size());
    int64_t inside = 0, outside = 0;
    for (int64_t y = 0; y < img.height; ++y) {
      for (int64_t x = 0; x < img.width; ++x) {
        const size_t i = static_cast<size_t>((y * img.width + x) * 4);
        // Compares only the three colour bytes of each pixel, leaving out the fourth.
        const bool differs = !std::equal(&img.pixels[i], &img.pixels[i] + 3, &untitled.pixels[i]);
        (kTitle.has(x, y) ? inside : outside) += differs;
      }
    }
    // More than 20 changed pixels inside the rectangle shows that the title was drawn at all.
    EXPECT_GT(inside, 20) << "the title is drawn";
    EXPECT_EQ(outside, 0) << "and nothing else changes";
  }
}

TEST(FramePixelsTest, StatusDotAndLoadBar) {
  auto f = OffscreenFrame::Create(ui::kWindowWidth, ui::kWindowHeight);
  ASSERT_TRUE(f);
  common::LauncherPayload p;
  p.UI.ShowServers = p.UI.ShowCapacity = true;
  p.Access.Status = "open";
  p.Access.PlayEnabled = true;
  common::Server s;
  s.ServerName = "Valdoria-1";
  s.IsOnline = true;
  s.Players = 300;
  s.Capacity = 600;
  s.CapacityConfigured = true;
  s.OccupancyPercent = 50;
  s.LoadLevel = "red";
  p.Servers = {s};
  ui::PaintInput in;
  in.state.payload = std::make_shared<const common::LauncherPayload>(p);
  in.state.payloadOK = true;
  in.patchGate = patchGateReady;
  ui::Background background;
  background.image = ui::decodeImage(ui::embeddedBackgroundPNG());
  background.bitmap = createDIBBitmap(background.image);
  in.background = &background;
  ui::paint((*f)->canvas(), in);
  ui::Image img = (*f)->pixels();
  // Reads colours in the same byte order as At; a lambda is used because this test has no fixture.
  auto at = [&](int64_t x, int64_t y) {
    const uint8_t* q = &img.pixels[static_cast<size_t>((y * img.width + x) * 4)];
    return rgb(q[2], q[1], q[0]);
  };
  const Color green = rgb(0x42, 0xD7, 0x66);
  EXPECT_EQ(at(947, 734), green) << "status label dot";
  EXPECT_EQ(at(128, 333), green) << "server status dot";
  // With 50 percent occupancy and level red, the checks place the red fill from x 159 to its last
  // column, 413 = 159 + 255 - 1. The unfilled track starts at 414, and the outline lies one pixel
  // up and to the left, at 158, 357.
  EXPECT_EQ(at(159, 358), rgb(0xD2, 0x41, 0x3C)) << "load bar start";
  EXPECT_EQ(at(413, 369), rgb(0xD2, 0x41, 0x3C)) << "load bar at 255 - 1";
  EXPECT_EQ(at(414, 364), rgb(0x12, 0x22, 0x2E)) << "past the filled part";
  EXPECT_EQ(at(158, 357), rgb(0x59, 0x6C, 0x78)) << "bar outline";
}

// The demo-like frame on a 1280x720 laptop: drawn at 136/180 into a
// 1088x680 picture, every mark at the device pixel nearest to its frame
// position, the one-pixel outlines kept, the texts inside their scaled
// rectangles.
TEST(FramePixelsTest, ScaledFrameKeepsItsMarksAndOutlines) {
  // A scale value of 136 gives the 1088x680 picture asserted below. The frame carries the scale,
  // so paint keeps drawing in frame coordinates, which is why every check converts its position
  // with toDevice.
  const ui::FrameScale scale{136};
  auto f = OffscreenFrame::Create(scale.width(), scale.height(), scale);
  ASSERT_TRUE(f);
  common::LauncherPayload p;
  p.UI.ShowServers = p.UI.ShowCapacity = true;
  p.Access.Status = "open";
  p.Access.PlayEnabled = true;
  common::Server s;
  s.ServerName = "Valdoria-1";
  s.IsOnline = true;
  s.Players = 300;
  s.Capacity = 600;
  s.CapacityConfigured = true;
  s.OccupancyPercent = 50;
  s.LoadLevel = "red";
  p.Servers = {s};
  ui::PaintInput in;
  in.state.payload = std::make_shared<const common::LauncherPayload>(p);
  in.state.payloadOK = true;
  in.patchGate = patchGateReady;
  // Hovering the website region makes its hover frame appear; it is checked at the end.
  in.hoverName = ui::Region::kWebsite;
  ui::Background background;
  background.image = ui::decodeImage(ui::embeddedBackgroundPNG());
  background.bitmap = createDIBBitmap(background.image);
  in.background = &background;
  ui::paint((*f)->canvas(), in);
  ui::Image img = (*f)->pixels();
  ASSERT_EQ(img.width, 1088);
  ASSERT_EQ(img.height, 680);
  auto at = [&](int64_t x, int64_t y) {
    const uint8_t* q = &img.pixels[static_cast<size_t>((y * img.width + x) * 4)];
    return rgb(q[2], q[1], q[0]);
  };
  auto device = [&](int64_t v) { return scale.toDevice(v); };
  const Color green = rgb(0x42, 0xD7, 0x66), red = rgb(0xD2, 0x41, 0x3C);
  EXPECT_EQ(at(device(947), device(734)), green) << "status label dot";
  EXPECT_EQ(at(device(128), device(333)), green) << "server status dot";
  EXPECT_EQ(at(device(160), device(364)), red) << "load bar";
  // One device pixel past the scaled end of the filled part must show the track colour.
  EXPECT_EQ(at(device(159 + 255) + 1, device(364)), rgb(0x12, 0x22, 0x2E)) << "past its half";
  // The header box's outline, one device pixel on each side.
  const ui::rect header = scale.toDevice(ui::rect{942, 151, 430, 76});
  const Color frame = rgb(0x33, 0x45, 0x50), fill = rgb(0x06, 0x13, 0x1D);
  EXPECT_EQ(at(header.x, header.y + 30), frame);
  EXPECT_EQ(at(header.x + 1, header.y + 30), fill);
  EXPECT_EQ(at(header.x + header.w - 1, header.y + 30), frame);
  EXPECT_EQ(at(header.x + 100, header.y + header.h - 1), frame);
  // The website button's hover frame on its outermost device pixels.
  const ui::rect website = scale.toDevice(ui::regionRect(ui::Region::kWebsite));
  // Both outermost device columns of the scaled button carry the hover colour.
  EXPECT_EQ(at(website.x, website.y + 20), rgb(0xF3, 0xC7, 0x65));
  EXPECT_EQ(at(website.x + website.w - 1, website.y + 20), rgb(0xF3, 0xC7, 0x65));
}

}  // namespace
}  // namespace launcher::platform
