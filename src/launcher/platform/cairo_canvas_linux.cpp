#include "launcher/platform/cairo_canvas_linux.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "launcher/platform/bitmap.h"

namespace launcher::platform {
namespace {

struct CairoSave {
  explicit CairoSave(cairo_t* cr) : cr(cr) { cairo_save(cr); }
  ~CairoSave() { cairo_restore(cr); }
  cairo_t* cr;
};

template <typename T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const { Free(p); }
};
using Surface = std::unique_ptr<cairo_surface_t, Freer<cairo_surface_t, cairo_surface_destroy>>;
using Context = std::unique_ptr<cairo_t, Freer<cairo_t, cairo_destroy>>;

void GObjectUnref(PangoLayout* p) { g_object_unref(p); }
using Layout = std::unique_ptr<PangoLayout, Freer<PangoLayout, GObjectUnref>>;
using FontDescription =
    std::unique_ptr<PangoFontDescription, Freer<PangoFontDescription, pango_font_description_free>>;

void SetColor(cairo_t* cr, ui::Color c) {
  cairo_set_source_rgb(cr, ui::redOf(c) / 255.0, ui::greenOf(c) / 255.0, ui::blueOf(c) / 255.0);
}

class CairoBitmap : public ui::Bitmap {
 public:
  explicit CairoBitmap(Surface s) : surface_(std::move(s)) {}
  int64_t width() const override { return cairo_image_surface_get_width(surface_.get()); }
  int64_t height() const override { return cairo_image_surface_get_height(surface_.get()); }
  cairo_surface_t* surface() const { return surface_.get(); }

 private:
  Surface surface_;
};

// The picture's rows as an ARGB32 surface (the same premultiplied BGRA bytes
// on a little-endian machine) that refers to the picture's own memory.
Surface WrapImage(const ui::Image& image) {
  int stride = static_cast<int>(image.width * 4);
  return Surface(cairo_image_surface_create_for_data(const_cast<uint8_t*>(image.pixels.data()),
                                                     CAIRO_FORMAT_ARGB32,
                                                     static_cast<int>(image.width),
                                                     static_cast<int>(image.height), stride));
}

}  // namespace

const char* fontFamiliesFor(std::string_view face) {
  if (face == ui::kGeorgia) return "Georgia,Caladea,DejaVu Serif,serif";
  if (face == ui::kSegoeUISymbol) return "Segoe UI Symbol,DejaVu Sans,Symbola,sans-serif";
  return "Segoe UI,Open Sans,DejaVu Sans,sans-serif";
}

void CairoCanvas::fill(ui::rect r, ui::Color c) {
  if (r.w <= 0 || r.h <= 0) return;
  CairoSave save(cr_);
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
  SetColor(cr_, c);
  cairo_rectangle(cr_, static_cast<double>(r.x), static_cast<double>(r.y),
                  static_cast<double>(r.w), static_cast<double>(r.h));
  cairo_fill(cr_);
}

void CairoCanvas::border(ui::rect r, ui::Color c) {
  if (r.w <= 0 || r.h <= 0) return;
  fill({r.x, r.y, r.w, 1}, c);
  fill({r.x, r.y + r.h - 1, r.w, 1}, c);
  fill({r.x, r.y, 1, r.h}, c);
  fill({r.x + r.w - 1, r.y, 1, r.h}, c);
}

void CairoCanvas::line(int64_t x1, int64_t y1, int64_t x2, int64_t y2, ui::Color c) {
  if (y1 == y2) {
    // Pixels from x1 towards x2, x2 itself excluded, in either direction.
    fill(x2 >= x1 ? ui::rect{x1, y1, x2 - x1, 1} : ui::rect{x2 + 1, y1, x1 - x2, 1}, c);
    return;
  }
  if (x1 == x2) {
    fill(y2 >= y1 ? ui::rect{x1, y1, 1, y2 - y1} : ui::rect{x1, y2 + 1, 1, y1 - y2}, c);
    return;
  }
  // Any other direction: Bresenham's walk, stopping before the end point.
  int64_t dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
  int64_t sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1, err = dx + dy;
  for (int64_t x = x1, y = y1; x != x2 || y != y2;) {
    fill({x, y, 1, 1}, c);
    int64_t e2 = 2 * err;
    if (e2 >= dy) err += dy, x += sx;
    if (e2 <= dx) err += dx, y += sy;
  }
}

void CairoCanvas::drawText(std::string_view s, ui::rect r, ui::Font f, ui::Color c,
                           ui::TextFormat format) {
  if (r.w <= 0 || r.h <= 0) return;
  CairoSave save(cr_);
  cairo_rectangle(cr_, static_cast<double>(r.x), static_cast<double>(r.y),
                  static_cast<double>(r.w), static_cast<double>(r.h));
  cairo_clip(cr_);

  Layout layout(pango_cairo_create_layout(cr_));
  FontDescription desc(pango_font_description_new());
  pango_font_description_set_family(desc.get(), fontFamiliesFor(f.face));
  pango_font_description_set_weight(desc.get(), static_cast<PangoWeight>(f.weight));
  pango_font_description_set_absolute_size(desc.get(), f.height * PANGO_SCALE);
  pango_layout_set_font_description(layout.get(), desc.get());

  // Canvas::text already turned the line breaks of a one-line format into
  // spaces.
  if (format == ui::TextFormat::kWrap) {
    pango_layout_set_width(layout.get(), static_cast<int>(r.w * PANGO_SCALE));
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD);
  }
  pango_layout_set_text(layout.get(), s.data(), static_cast<int>(s.size()));

  PangoRectangle ink, logical;
  pango_layout_get_pixel_extents(layout.get(), &ink, &logical);
  double x = static_cast<double>(r.x), y = static_cast<double>(r.y);
  switch (format) {
    case ui::TextFormat::kCenter:
      x += static_cast<double>((r.w - logical.width) / 2);
      [[fallthrough]];
    case ui::TextFormat::kLeft:
      y += static_cast<double>((r.h - logical.height) / 2);
      break;
    case ui::TextFormat::kRight:
      x += static_cast<double>(r.w - logical.width);
      y += static_cast<double>((r.h - logical.height) / 2);
      break;
    case ui::TextFormat::kWrap:
    case ui::TextFormat::kTopLeft:
      break;
  }
  SetColor(cr_, c);
  cairo_move_to(cr_, x, y);
  pango_cairo_show_layout(cr_, layout.get());
}

bool CairoCanvas::copyBitmap(const ui::Bitmap& bitmap) {
  const auto* b = dynamic_cast<const CairoBitmap*>(&bitmap);
  if (!b) return false;
  CairoSave save(cr_);
  cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr_, b->surface(), 0, 0);
  cairo_rectangle(cr_, 0, 0, static_cast<double>(std::min(b->width(), ui::kWindowWidth)),
                  static_cast<double>(std::min(b->height(), ui::kWindowHeight)));
  cairo_fill(cr_);
  return true;
}

void CairoCanvas::drawImage(const ui::Image& image, ui::rect dst) {
  if (image.empty() || dst.w <= 0 || dst.h <= 0) return;
  Surface source = WrapImage(image);
  CairoSave save(cr_);
  cairo_rectangle(cr_, static_cast<double>(dst.x), static_cast<double>(dst.y),
                  static_cast<double>(dst.w), static_cast<double>(dst.h));
  cairo_clip(cr_);
  cairo_translate(cr_, static_cast<double>(dst.x), static_cast<double>(dst.y));
  cairo_scale(cr_, static_cast<double>(dst.w) / static_cast<double>(image.width),
              static_cast<double>(dst.h) / static_cast<double>(image.height));
  cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr_, source.get(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_NEAREST);
  cairo_paint(cr_);
}

std::unique_ptr<ui::Bitmap> createDIBBitmap(const ui::Image& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<size_t>(image.width * image.height * 4)) {
    return nullptr;
  }
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(image.width),
                                             static_cast<int>(image.height)));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  cairo_surface_flush(surface.get());
  uint8_t* data = cairo_image_surface_get_data(surface.get());
  int stride = cairo_image_surface_get_stride(surface.get());
  size_t row = static_cast<size_t>(image.width * 4);
  for (int64_t y = 0; y < image.height; ++y) {
    std::copy_n(image.pixels.data() + y * row, row, data + y * stride);
  }
  cairo_surface_mark_dirty(surface.get());
  return std::make_unique<CairoBitmap>(std::move(surface));
}

namespace {

class CairoFrame : public OffscreenFrame {
 public:
  CairoFrame(Surface surface, Context cr)
      : surface_(std::move(surface)), cr_(std::move(cr)), canvas_(cr_.get()) {}

  ui::Canvas& canvas() override { return canvas_; }
  cairo_surface_t* surface() const { return surface_.get(); }

  ui::Image pixels() override {
    cairo_surface_flush(surface_.get());
    ui::Image out;
    out.width = cairo_image_surface_get_width(surface_.get());
    out.height = cairo_image_surface_get_height(surface_.get());
    out.pixels.resize(static_cast<size_t>(out.width * out.height * 4));
    const uint8_t* data = cairo_image_surface_get_data(surface_.get());
    int stride = cairo_image_surface_get_stride(surface_.get());
    for (int64_t y = 0; y < out.height; ++y) {
      uint8_t* dst = out.pixels.data() + y * out.width * 4;
      std::copy_n(data + y * stride, out.width * 4, dst);
      for (int64_t x = 0; x < out.width; ++x) dst[x * 4 + 3] = 255;  // RGB24 leaves it undefined
    }
    return out;
  }

 private:
  Surface surface_;
  Context cr_;
  CairoCanvas canvas_;
};

}  // namespace

common::Result<std::unique_ptr<OffscreenFrame>> OffscreenFrame::Create(int64_t width,
                                                                       int64_t height) {
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(width),
                                             static_cast<int>(height)));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    return common::Fail(common::Error("cannot create an off-screen Cairo surface"));
  }
  Context cr(cairo_create(surface.get()));
  return std::make_unique<CairoFrame>(std::move(surface), std::move(cr));
}

void paintFrame(cairo_t* window, const ui::PaintInput& in) {
  auto frame = OffscreenFrame::Create(ui::kWindowWidth, ui::kWindowHeight);
  if (!frame) return;  // this repaint shows nothing new; the next one tries again
  ui::paint((*frame)->canvas(), in);
  CairoSave save(window);
  cairo_set_operator(window, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(window, static_cast<CairoFrame*>(frame->get())->surface(), 0, 0);
  cairo_paint(window);
}

}  // namespace launcher::platform
