/*
 * Implements the launcher's canvas, bitmaps and off-screen frames with Cairo and Pango. Drawing
 * calls take logical coordinates and convert them through the canvas's FrameScale to device
 * pixels. From there they reach either fillDevice or a Pango layout. Pictures become CairoBitmap
 * copies, which copyBitmap paints at the top-left, caching one filtered copy for the current
 * scale. paintFrame draws each repaint into a fresh RGB24 off-screen frame and copies it onto the
 * window surface at the device scale. Temporary Cairo state is scoped by CairoSave, and Cairo and
 * Pango objects are owned through unique_ptr deleters.
 */
#include "launcher/platform/cairo_canvas_linux.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "launcher/platform/bitmap.h"

namespace launcher::platform {
namespace {

// Pairs cairo_save with cairo_restore for one scope. A method's clip, operator, antialias or
// source changes therefore never leak into the next draw call, even on an early return.
struct CairoSave {
  explicit CairoSave(cairo_t* cr) : cr(cr) { cairo_save(cr); }
  ~CairoSave() { cairo_restore(cr); }
  cairo_t* cr;
};

// A unique_ptr deleter that calls the given C free function.
template <typename T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const { Free(p); }
};
using Surface = std::unique_ptr<cairo_surface_t, Freer<cairo_surface_t, cairo_surface_destroy>>;
using Context = std::unique_ptr<cairo_t, Freer<cairo_t, cairo_destroy>>;

// g_object_unref takes a gpointer, so this wrapper gives Freer a function with the exact
// PangoLayout* parameter it needs.
void GObjectUnref(PangoLayout* p) { g_object_unref(p); }
using Layout = std::unique_ptr<PangoLayout, Freer<PangoLayout, GObjectUnref>>;
using FontDescription =
    std::unique_ptr<PangoFontDescription, Freer<PangoFontDescription, pango_font_description_free>>;

void SetColor(cairo_t* cr, ui::Color c) {
  // Channels 0..255 map to Cairo's 0..1 range, so red 255 becomes 1.0; the source is opaque.
  cairo_set_source_rgb(cr, ui::redOf(c) / 255.0, ui::greenOf(c) / 255.0, ui::blueOf(c) / 255.0);
}

// The platform bitmap holds the picture's own surface plus one cached scaled copy, which is
// rebuilt only when the frame scale changes.
class CairoBitmap : public ui::Bitmap {
 public:
  explicit CairoBitmap(Surface s) : surface_(std::move(s)) {}
  int64_t width() const override { return cairo_image_surface_get_width(surface_.get()); }
  int64_t height() const override { return cairo_image_surface_get_height(surface_.get()); }
  cairo_surface_t* surface() const { return surface_.get(); }

  // Its part within the frame, filtered to the scale once and kept for the
  // repaints that follow: a filtered copy of the whole picture would cost
  // several times the rest of a repaint. Null when Cairo refuses.
  cairo_surface_t* scaledTo(ui::FrameScale scale) const {
    // The cache is reused only at the exact scale it was made for; any other scale replaces it.
    if (scaled_ && scaledAt_ == scale) return scaled_.get();
    // Only the part within the window's logical size is kept, so a larger picture is cropped at
    // its right and bottom before being sized in device pixels.
    const ui::rect d = scale.toDevice(ui::rect{0, 0, std::min(width(), ui::kWindowWidth),
                                               std::min(height(), ui::kWindowHeight)});
    Surface out(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(d.w),
                                           static_cast<int>(d.h)));
    // Nothing is cached on failure, so the next call tries again.
    if (cairo_surface_status(out.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    Context cr(cairo_create(out.get()));
    cairo_scale(cr.get(), scale.factor(), scale.factor());
    cairo_set_source_surface(cr.get(), surface_.get(), 0, 0);
    // The edge pixels repeat outward, so the filter blends none of the
    // picture's edge with black.
    cairo_pattern_set_extend(cairo_get_source(cr.get()), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_GOOD);
    // SOURCE writes the scaled pixels outright instead of blending them over the new surface's
    // transparent start.
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr.get());
    scaled_ = std::move(out);
    scaledAt_ = scale;
    return scaled_.get();
  }

 private:
  Surface surface_;
  mutable Surface scaled_;  // the window thread's, like the bitmap
  mutable ui::FrameScale scaledAt_;
};

// The picture's rows as an ARGB32 surface (the same premultiplied BGRA bytes
// on a little-endian machine) that refers to the picture's own memory.
Surface WrapImage(const ui::Image& image) {
  // The rows are tightly packed at 4 bytes per pixel, so width 100 gives stride 400. The surface
  // borrows the image's bytes and must not outlive the image.
  int stride = static_cast<int>(image.width * 4);
  return Surface(cairo_image_surface_create_for_data(const_cast<uint8_t*>(image.pixels.data()),
                                                     CAIRO_FORMAT_ARGB32,
                                                     static_cast<int>(image.width),
                                                     static_cast<int>(image.height), stride));
}

}  // namespace

// Pango family lists with fallbacks, so a machine without the named fonts picks a similar face.
// Any face not matched here gets the Segoe UI list.
const char* fontFamiliesFor(std::string_view face) {
  if (face == ui::kGeorgia) return "Georgia,Caladea,DejaVu Serif,serif";
  if (face == ui::kSegoeUISymbol) return "Segoe UI Symbol,DejaVu Sans,Symbola,sans-serif";
  return "Segoe UI,Open Sans,DejaVu Sans,sans-serif";
}

void CairoCanvas::fillDevice(ui::rect d, ui::Color c) {
  // Empty or negative rectangles draw nothing.
  if (d.w <= 0 || d.h <= 0) return;
  CairoSave save(cr_);
  // Antialiasing is off so device rectangles cover whole pixels with no blended edges.
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
  SetColor(cr_, c);
  cairo_rectangle(cr_, static_cast<double>(d.x), static_cast<double>(d.y),
                  static_cast<double>(d.w), static_cast<double>(d.h));
  cairo_fill(cr_);
}

void CairoCanvas::fill(ui::rect r, ui::Color c) {
  if (r.w <= 0 || r.h <= 0) return;
  // The logical rectangle is checked here, and fillDevice checks the device rectangle again.
  fillDevice(scale_.toDevice(r), c);
}

void CairoCanvas::border(ui::rect r, ui::Color c) {
  if (r.w <= 0 || r.h <= 0) return;
  const ui::rect d = scale_.toDevice(r);
  // Four strips, each one device pixel wide, along the inside edges of the scaled rectangle. The
  // border stays one pixel thick at any scale, and the corners are painted twice.
  fillDevice({d.x, d.y, d.w, 1}, c);
  fillDevice({d.x, d.y + d.h - 1, d.w, 1}, c);
  fillDevice({d.x, d.y, 1, d.h}, c);
  fillDevice({d.x + d.w - 1, d.y, 1, d.h}, c);
}

void CairoCanvas::line(int64_t x1, int64_t y1, int64_t x2, int64_t y2, ui::Color c) {
  x1 = scale_.toDevice(x1), y1 = scale_.toDevice(y1);
  x2 = scale_.toDevice(x2), y2 = scale_.toDevice(y2);
  if (y1 == y2) {
    // Pixels from x1 towards x2, x2 itself excluded, in either direction.
    fillDevice(x2 >= x1 ? ui::rect{x1, y1, x2 - x1, 1} : ui::rect{x2 + 1, y1, x1 - x2, 1}, c);
    return;
  }
  if (x1 == x2) {
    // The same rule vertically: y1=5 and y2=2 fill rows 3 to 5.
    fillDevice(y2 >= y1 ? ui::rect{x1, y1, 1, y2 - y1} : ui::rect{x1, y2 + 1, 1, y1 - y2}, c);
    return;
  }
  // Any other direction: Bresenham's walk, stopping before the end point.
  int64_t dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
  // err tracks the offset from the ideal line, with dx positive and dy negative, so one loop
  // serves every direction.
  int64_t sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1, err = dx + dy;
  // The walk stops on reaching (x2,y2) without painting it, like the straight cases. Tracing (0,0)
  // to (2,1): dx=2, dy=-1, err=1, which paints (0,0), then (1,1), then stops.
  for (int64_t x = x1, y = y1; x != x2 || y != y2;) {
    fillDevice({x, y, 1, 1}, c);
    int64_t e2 = 2 * err;
    if (e2 >= dy) err += dy, x += sx;
    if (e2 <= dx) err += dx, y += sy;
  }
}

namespace {

// s laid out as drawText draws it in the device rectangle d.
Layout TextLayout(cairo_t* cr, std::string_view s, ui::rect d, double height, int weight,
                  std::string_view face, ui::TextFormat format) {
  Layout layout(pango_cairo_create_layout(cr));
  FontDescription desc(pango_font_description_new());
  pango_font_description_set_family(desc.get(), fontFamiliesFor(face));
  pango_font_description_set_weight(desc.get(), static_cast<PangoWeight>(weight));
  // height is already in device pixels, since callers multiply it by the scale factor; an absolute
  // size means pixels, not points.
  pango_font_description_set_absolute_size(desc.get(), height * PANGO_SCALE);
  pango_layout_set_font_description(layout.get(), desc.get());
  // Canvas::text already turned the line breaks of a one-line format into
  // spaces.
  if (format == ui::TextFormat::kWrap) {
    // Wrapped text breaks at the device rectangle's width; the other formats get no width and lay
    // out as a single line.
    pango_layout_set_width(layout.get(), static_cast<int>(d.w * PANGO_SCALE));
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD);
  }
  pango_layout_set_text(layout.get(), s.data(), static_cast<int>(s.size()));
  return layout;
}

}  // namespace

void CairoCanvas::drawText(std::string_view s, ui::rect r, ui::Font f, ui::Color c,
                           ui::TextFormat format) {
  if (r.w <= 0 || r.h <= 0) return;
  const ui::rect d = scale_.toDevice(r);
  CairoSave save(cr_);
  cairo_rectangle(cr_, static_cast<double>(d.x), static_cast<double>(d.y),
                  static_cast<double>(d.w), static_cast<double>(d.h));
  // Clipped to the rectangle, so text that overflows is cut off rather than drawn outside it.
  cairo_clip(cr_);

  Layout layout = TextLayout(cr_, s, d, f.height * scale_.factor(), f.weight, f.face, format);
  PangoRectangle ink, logical;
  pango_layout_get_pixel_extents(layout.get(), &ink, &logical);
  double x = static_cast<double>(d.x), y = static_cast<double>(d.y);
  switch (format) {
    case ui::TextFormat::kCenter:
      // The halving is done in integers before conversion: a 101-pixel box with 40-pixel-wide text
      // gives an x offset of 30.
      x += static_cast<double>((d.w - logical.width) / 2);
      // Centred text also gets kLeft's vertical centring.
      [[fallthrough]];
    case ui::TextFormat::kLeft:
      y += static_cast<double>((d.h - logical.height) / 2);
      break;
    case ui::TextFormat::kRight:
      // The text's logical right edge meets the box's. The offset goes negative when the text is
      // wider, and the clip then cuts its left side.
      x += static_cast<double>(d.w - logical.width);
      y += static_cast<double>((d.h - logical.height) / 2);
      break;
    // Wrapped and top-left text start at the box's top-left corner.
    case ui::TextFormat::kWrap:
    case ui::TextFormat::kTopLeft:
      break;
  }
  SetColor(cr_, c);
  cairo_move_to(cr_, x, y);
  pango_cairo_show_layout(cr_, layout.get());
}

// Lays the text out as drawText would and compares logical extents. Width is always checked,
// height only for wrapped text, so one-line formats fit whatever their height.
bool CairoCanvas::textFits(std::string_view s, ui::rect r, ui::Font f, ui::TextFormat format) {
  if (r.w <= 0 || r.h <= 0) return false;
  const ui::rect d = scale_.toDevice(r);
  Layout layout = TextLayout(cr_, s, d, f.height * scale_.factor(), f.weight, f.face, format);
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout.get(), nullptr, &logical);
  if (logical.width > d.w) return false;
  return format != ui::TextFormat::kWrap || logical.height <= d.h;
}

bool CairoCanvas::copyBitmap(const ui::Bitmap& bitmap) {
  // Only bitmaps made by createDIBBitmap here can be drawn; any other Bitmap returns false.
  const auto* b = dynamic_cast<const CairoBitmap*>(&bitmap);
  if (!b) return false;
  const ui::rect area{0, 0, std::min(b->width(), ui::kWindowWidth),
                      std::min(b->height(), ui::kWindowHeight)};
  CairoSave save(cr_);
  cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
  // At identity scale the picture is painted directly, cropped to the window's logical size;
  // otherwise the cached scaled copy is used.
  if (scale_.identity()) {
    cairo_set_source_surface(cr_, b->surface(), 0, 0);
    cairo_rectangle(cr_, 0, 0, static_cast<double>(area.w), static_cast<double>(area.h));
    cairo_fill(cr_);
    return true;
  }
  cairo_surface_t* scaled = b->scaledTo(scale_);
  // When the scaled copy cannot be made, false is returned and nothing is drawn.
  if (scaled == nullptr) return false;
  cairo_set_source_surface(cr_, scaled, 0, 0);
  cairo_rectangle(cr_, 0, 0, static_cast<double>(cairo_image_surface_get_width(scaled)),
                  static_cast<double>(cairo_image_surface_get_height(scaled)));
  cairo_fill(cr_);
  return true;
}

void CairoCanvas::drawImage(const ui::Image& image, ui::rect dst) {
  // An empty image or an empty destination draws nothing.
  if (image.empty() || dst.w <= 0 || dst.h <= 0) return;
  const ui::rect d = scale_.toDevice(dst);
  Surface source = WrapImage(image);
  CairoSave save(cr_);
  cairo_rectangle(cr_, static_cast<double>(d.x), static_cast<double>(d.y),
                  static_cast<double>(d.w), static_cast<double>(d.h));
  cairo_clip(cr_);
  // Translating and then scaling maps the image's own pixels onto d, so a 50x50 image in a 100x100
  // device rectangle is scaled by 2.
  cairo_translate(cr_, static_cast<double>(d.x), static_cast<double>(d.y));
  cairo_scale(cr_, static_cast<double>(d.w) / static_cast<double>(image.width),
              static_cast<double>(d.h) / static_cast<double>(image.height));
  cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr_, source.get(), 0, 0);
  // At identity scale, nearest sampling leaves pixels unblended; otherwise GOOD filtering smooths
  // the resize.
  cairo_pattern_set_filter(cairo_get_source(cr_),
                           scale_.identity() ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
  cairo_paint(cr_);
}

std::unique_ptr<ui::Bitmap> createDIBBitmap(const ui::Image& image) {
  // The byte count must be exactly width*height*4, so a 10x10 picture needs 400 bytes.
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<size_t>(image.width * image.height * 4)) {
    return nullptr;
  }
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(image.width),
                                             static_cast<int>(image.height)));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  // Cairo requires a flush before its data is touched directly and mark_dirty afterwards.
  cairo_surface_flush(surface.get());
  uint8_t* data = cairo_image_surface_get_data(surface.get());
  int stride = cairo_image_surface_get_stride(surface.get());
  size_t row = static_cast<size_t>(image.width * 4);
  // Copied row by row because Cairo's stride can exceed width*4.
  for (int64_t y = 0; y < image.height; ++y) {
    std::copy_n(image.pixels.data() + y * row, row, data + y * stride);
  }
  cairo_surface_mark_dirty(surface.get());
  return std::make_unique<CairoBitmap>(std::move(surface));
}

namespace {

// Members are built in declaration order, and canvas_ takes cr_.get() in its initializer, so cr_
// must be declared before canvas_.
class CairoFrame : public OffscreenFrame {
 public:
  CairoFrame(Surface surface, Context cr, ui::FrameScale scale)
      : surface_(std::move(surface)), cr_(std::move(cr)), canvas_(cr_.get(), scale) {}

  ui::Canvas& canvas() override { return canvas_; }
  cairo_surface_t* surface() const { return surface_.get(); }

  ui::Image pixels() override {
    cairo_surface_flush(surface_.get());
    ui::Image out;
    out.width = cairo_image_surface_get_width(surface_.get());
    out.height = cairo_image_surface_get_height(surface_.get());
    // The output is tightly packed at 4 bytes per pixel, so a 2x1 frame gives 8 bytes whatever
    // Cairo's stride is.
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
                                                                       int64_t height,
                                                                       ui::FrameScale scale) {
  // RGB24 because frames are opaque; pixels() sets alpha to 255 itself.
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(width),
                                             static_cast<int>(height)));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    return common::Fail(common::Error("cannot create an off-screen Cairo surface"));
  }
  Context cr(cairo_create(surface.get()));
  // The canvas draws at scale on a surface of exactly the width and height given.
  return std::make_unique<CairoFrame>(std::move(surface), std::move(cr), scale);
}

void paintFrame(cairo_t* window, const ui::PaintInput& in, ui::FrameScale scale,
                int deviceScale) {
  // A new frame is made for every repaint, sized by scale.width() and scale.height().
  auto frame = OffscreenFrame::Create(scale.width(), scale.height(), scale);
  if (!frame) return;  // this repaint shows nothing new; the next one tries again
  ui::paint((*frame)->canvas(), in);
  cairo_surface_t* surface = static_cast<CairoFrame*>(frame->get())->surface();
  // Its pixels are the device's: one to one on the window.
  cairo_surface_set_device_scale(surface, deviceScale, deviceScale);
  CairoSave save(window);
  // SOURCE copies the frame over the window's contents without blending.
  cairo_set_operator(window, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(window, surface, 0, 0);
  cairo_paint(window);
}

}  // namespace launcher::platform
