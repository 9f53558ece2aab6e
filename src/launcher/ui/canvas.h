#pragma once
// The surface every frame is drawn on. The window paints through the
// platform's canvas (GDI on Windows, Cairo and Pango on Linux); tests use a
// recording canvas. Implementations create whatever brush, pen or font a call
// needs and release it before the call returns, so repaints never accumulate
// objects.

#include <cstdint>
#include <string>
#include <string_view>

#include "launcher/ui/color.h"
#include "launcher/ui/geometry.h"
#include "launcher/ui/image.h"

namespace launcher::ui {

// The font faces the launcher asks for; each platform maps them to fonts it
// has.
inline constexpr std::string_view kGeorgia = "Georgia";           // titles, names, numbers
inline constexpr std::string_view kSegoeUI = "Segoe UI";          // labels and body text
inline constexpr std::string_view kSegoeUISymbol = "Segoe UI Symbol";  // the check mark

// A font request: em height in pixels and weight (400, 600, 700).
struct Font {
  std::string_view face;
  int height = 0;
  int weight = 400;

  bool operator==(const Font&) const = default;
};

inline Font font(std::string_view face, int height, int weight) { return {face, height, weight}; }

// Text placement, with the values of the Windows DrawText flags.
enum class TextFormat : uint32_t {
  kWrap = 0x10,         // word-wrapped from the top left
  kTopLeft = 0x20,      // one line, top left
  kLeft = 0x24,         // one line, left, vertically centred
  kCenter = 0x25,       // one line, centred both ways
  kRight = 0x26,        // one line, right, vertically centred
};

// A picture prepared once for repeated copies (a DIB section, an image
// surface). Made by the platform's createDIBBitmap.
class Bitmap {
 public:
  virtual ~Bitmap() = default;
  virtual int64_t width() const = 0;
  virtual int64_t height() const = 0;
};

class Canvas {
 public:
  virtual ~Canvas() = default;

  // A solid rectangle; right and bottom edges exclusive.
  virtual void fill(rect r, Color c) = 0;
  // A 1-pixel outline on the outermost pixels of r; the inside is untouched.
  virtual void border(rect r, Color c) = 0;
  // A 1-pixel line from (x1, y1) towards (x2, y2), without the end point.
  virtual void line(int64_t x1, int64_t y1, int64_t x2, int64_t y2, Color c) = 0;

  // Draws s in r. Only what r can show goes to the platform: s cut to the
  // characters r's width (or for kWrap its area) could hold at the font's
  // height, with "…" where cut, runs of combining marks cut at 30, bytes that
  // are not UTF-8 as U+FFFD; line breaks become one space, or a line feed in
  // kWrap, other control characters one space (common::DrawableText).
  // Nothing at all when that part is empty, only white space or holds a NUL
  // character (which the Windows text functions cannot take). When the
  // platform would not show it whole within r, its longest start that does
  // with "…" after it: cut between characters (a combining mark stays with
  // its letter), white space before the cut dropped.
  void text(std::string_view s, rect r, Font f, Color c, TextFormat format);
  // Whether text would draw s whole, without a cut.
  bool fits(std::string_view s, rect r, Font f, TextFormat format);

  // Copies the bitmap at its own size to (0, 0). False when the platform
  // cannot (no memory context): the caller then draws the picture another way.
  virtual bool copyBitmap(const Bitmap& bitmap) = 0;
  // Stretches the whole picture onto dst; nothing for an empty picture.
  virtual void drawImage(const Image& image, rect dst) = 0;

 protected:
  // s is what text has made of the caller's text: valid UTF-8 without
  // control characters but, for kWrap, line feeds.
  virtual void drawText(std::string_view s, rect r, Font f, Color c, TextFormat format) = 0;
  // Whether the platform draws s within r: no wider than r, and for kWrap,
  // once wrapped at r's width, no taller.
  virtual bool textFits(std::string_view s, rect r, Font f, TextFormat format) = 0;

 private:
  std::string drawable(std::string_view s, rect r, Font f, TextFormat format) const;
};

}  // namespace launcher::ui
