#pragma once
// The canvas over Cairo and Pango (Linux), with the pixel rules of the GDI
// canvas: right and bottom edges exclusive, outlines on the outermost pixels,
// lines without their end point, single-line texts clipped without ellipsis.

#include <cairo.h>

#include "launcher/ui/canvas.h"
#include "launcher/ui/paint.h"

namespace launcher::platform {

class CairoCanvas : public ui::Canvas {
 public:
  explicit CairoCanvas(cairo_t* cr) : cr_(cr) {}  // cr stays the caller's

  void fill(ui::rect r, ui::Color c) override;
  void border(ui::rect r, ui::Color c) override;
  void line(int64_t x1, int64_t y1, int64_t x2, int64_t y2, ui::Color c) override;
  bool copyBitmap(const ui::Bitmap& bitmap) override;
  void drawImage(const ui::Image& image, ui::rect dst) override;

 protected:
  void drawText(std::string_view s, ui::rect r, ui::Font f, ui::Color c,
                ui::TextFormat format) override;

 private:
  cairo_t* cr_;
};

// The fontconfig family list a face is drawn with.
const char* fontFamiliesFor(std::string_view face);

// One repaint onto a window's Cairo context: the frame is drawn off-screen and
// painted in one operation, so the window never shows half a frame.
void paintFrame(cairo_t* window, const ui::PaintInput& in);

}  // namespace launcher::platform
