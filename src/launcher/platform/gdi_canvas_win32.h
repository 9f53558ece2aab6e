#pragma once
// The canvas over Windows GDI. Every call creates the brush, pen or font it
// needs, selects it, draws, puts the previous object back and deletes it, so
// a repaint leaves the process's GDI objects as it found them. It draws the
// frame's coordinates at a FrameScale: each rectangle on the device pixels
// nearest to its edges, outlines and lines one device pixel thick, texts at
// the scaled height and pictures with halftone stretching, so the frame
// stays sharp at any size; at the identity scale every pixel is as it always
// was.

#include <windows.h>

#include <cstdint>

#include "launcher/ui/canvas.h"
#include "launcher/ui/paint.h"

namespace launcher::platform {

class GdiCanvas : public ui::Canvas {
 public:
  // dc stays the caller's.
  explicit GdiCanvas(HDC dc, ui::FrameScale scale = {}) : dc_(dc), scale_(scale) {}

  void fill(ui::rect r, ui::Color c) override;
  void border(ui::rect r, ui::Color c) override;
  void line(int64_t x1, int64_t y1, int64_t x2, int64_t y2, ui::Color c) override;
  bool copyBitmap(const ui::Bitmap& bitmap) override;
  void drawImage(const ui::Image& image, ui::rect dst) override;

  // Brushes, pens, fonts and memory contexts this canvas has created and not
  // yet deleted; zero between calls.
  int64_t liveObjects() const { return live_; }
  int64_t createdObjects() const { return created_; }

 protected:
  void drawText(std::string_view s, ui::rect r, ui::Font f, ui::Color c,
                ui::TextFormat format) override;
  bool textFits(std::string_view s, ui::rect r, ui::Font f, ui::TextFormat format) override;

 private:
  friend class GdiObject;
  HFONT createFont(ui::Font f);

  HDC dc_;
  ui::FrameScale scale_;
  int64_t live_ = 0;
  int64_t created_ = 0;
};

// The bitmap header of every 32-bit top-down picture the launcher hands GDI.
BITMAPINFO bitmapInfoFor(int64_t width, int64_t height);

// One repaint into a window's device context: drawn at scale into a memory
// context and copied with one BitBlt. Without a memory context or bitmap the
// repaint shows nothing new.
void paintFrame(HDC window, const ui::PaintInput& in, ui::FrameScale scale);

}  // namespace launcher::platform
