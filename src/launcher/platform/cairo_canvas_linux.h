#pragma once
// The canvas over Cairo and Pango (Linux), with the pixel rules of the GDI
// canvas: right and bottom edges exclusive, outlines on the outermost pixels,
// lines without their end point. It draws the frame's coordinates at a
// FrameScale: each rectangle on the device pixels nearest to its edges,
// outlines and lines one device pixel thick, texts at the scaled height and
// pictures filtered, so the frame stays sharp at any size; at the identity
// scale every pixel is as it always was.

#include <cairo.h>

#include "launcher/ui/canvas.h"
#include "launcher/ui/paint.h"

namespace launcher::platform {

class CairoCanvas : public ui::Canvas {
 public:
  // cr stays the caller's.
  explicit CairoCanvas(cairo_t* cr, ui::FrameScale scale = {}) : cr_(cr), scale_(scale) {}

  void fill(ui::rect r, ui::Color c) override;
  void border(ui::rect r, ui::Color c) override;
  void line(int64_t x1, int64_t y1, int64_t x2, int64_t y2, ui::Color c) override;
  bool copyBitmap(const ui::Bitmap& bitmap) override;
  void drawImage(const ui::Image& image, ui::rect dst) override;

 protected:
  void drawText(std::string_view s, ui::rect r, ui::Font f, ui::Color c,
                ui::TextFormat format) override;
  bool textFits(std::string_view s, ui::rect r, ui::Font f, ui::TextFormat format) override;

 private:
  void fillDevice(ui::rect d, ui::Color c);

  cairo_t* cr_;
  ui::FrameScale scale_;
};

// The fontconfig family list a face is drawn with.
const char* fontFamiliesFor(std::string_view face);

// One repaint onto a window's Cairo context: the frame is drawn off-screen,
// scale mapping it to device pixels (deviceScale of them to one of the
// window's, as GTK scales a window on a dense screen), and painted in one
// operation, so the window never shows half a frame.
void paintFrame(cairo_t* window, const ui::PaintInput& in, ui::FrameScale scale,
                int deviceScale);

}  // namespace launcher::platform
