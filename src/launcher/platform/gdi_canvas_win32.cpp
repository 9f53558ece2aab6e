/*
 * Implements the GDI canvas, its bitmaps and its off-screen frames. GdiObject and Selection pair
 * each created brush, pen or font with its deletion, and each selection with restoring the
 * previous object; GdiObject also counts objects on the canvas. Drawing calls map frame
 * coordinates to device pixels through the FrameScale, though fills, outlines and images with an
 * empty size pass through unscaled. GdiBitmap keeps one halftoned copy at the last scale it was
 * asked for. paintFrame and OffscreenFrame::Create both draw into a memory context that holds a
 * selected bitmap: the first copies it to the window, the second hands out its 32-bit pixels.
 */
#include "launcher/platform/gdi_canvas_win32.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "common/os/win32_text.h"
#include "launcher/platform/bitmap.h"

namespace launcher::platform {

// A brush, pen or font owned for the length of one drawing call.
class GdiObject {
 public:
  // Counts only objects GDI actually created, so a failed CreatePen or CreateFontW leaves live_
  // and created_ unchanged.
  GdiObject(GdiCanvas& canvas, HGDIOBJ object) : canvas_(canvas), object_(object) {
    if (object_) ++canvas_.live_, ++canvas_.created_;
  }
  // GDI does not delete an object still selected into a context. Each drawing call declares its
  // Selection after its GdiObject, so the selection is undone first, in reverse order of
  // construction.
  ~GdiObject() {
    if (object_) DeleteObject(object_), --canvas_.live_;
  }
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;
  HGDIOBJ get() const { return object_; }

 private:
  GdiCanvas& canvas_;
  HGDIOBJ object_;
};

namespace {

// Selects an object and puts the previous one back at the end of the scope.
class Selection {
 public:
  // A null object selects nothing, and a failed SelectObject returns null; either way the
  // destructor restores nothing.
  Selection(HDC dc, HGDIOBJ object) : dc_(dc), previous_(object ? SelectObject(dc, object) : nullptr) {}
  ~Selection() {
    if (previous_) SelectObject(dc_, previous_);
  }
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

// Right and bottom are x + w and y + h, exclusive as GDI's edges are: {2, 3, 4, 5} gives left 2,
// top 3, right 6, bottom 8.
RECT ToRECT(ui::rect r) {
  return RECT{static_cast<LONG>(r.x), static_cast<LONG>(r.y), static_cast<LONG>(r.x + r.w),
              static_cast<LONG>(r.y + r.h)};
}

// Owns the DIB section handed to it and, once made, its scaled copy; both are deleted with it.
class GdiBitmap : public ui::Bitmap {
 public:
  GdiBitmap(HBITMAP bitmap, int64_t width, int64_t height)
      : bitmap_(bitmap), width_(width), height_(height) {}
  ~GdiBitmap() override {
    if (scaled_) DeleteObject(scaled_);
    DeleteObject(bitmap_);
  }
  int64_t width() const override { return width_; }
  int64_t height() const override { return height_; }
  HBITMAP handle() const { return bitmap_; }

  // Its part within the frame, stretched to the scale with halftoning once
  // and kept for the repaints that follow: halftoning the whole picture
  // costs many times the rest of a repaint. Null when GDI refuses.
  HBITMAP scaledTo(ui::FrameScale scale) const {
    // The cached copy serves only the scale it was made at; any other scale remakes it.
    if (scaled_ && scaledAt_ == scale) return scaled_;
    // Only the part inside the window frame is stretched, the same part copyBitmap copies.
    const int w = static_cast<int>(std::min(width_, ui::kWindowWidth));
    const int h = static_cast<int>(std::min(height_, ui::kWindowHeight));
    const ui::rect d = scale.toDevice(ui::rect{0, 0, w, h});
    BITMAPINFO info = bitmapInfoFor(d.w, d.h);
    void* bits = nullptr;
    HBITMAP out = CreateDIBSection(/*hdc=*/nullptr, &info, DIB_RGB_COLORS, &bits,
                                   /*hSection=*/nullptr, /*offset=*/0);
    if (!out) return nullptr;
    HDC source = CreateCompatibleDC(nullptr), target = CreateCompatibleDC(nullptr);
    bool drawn = false;
    if (source && target) {
      HGDIOBJ previousSource = SelectObject(source, bitmap_);
      HGDIOBJ previousTarget = SelectObject(target, out);
      // HALFTONE averages the source pixels under each target pixel instead of dropping rows and
      // columns.
      SetStretchBltMode(target, HALFTONE);
      SetBrushOrgEx(target, 0, 0, /*lppt=*/nullptr);  // as HALFTONE asks
      drawn = StretchBlt(target, 0, 0, static_cast<int>(d.w), static_cast<int>(d.h), source, 0,
                         0, w, h, SRCCOPY) != 0;
      // Both bitmaps are put out of their contexts before the contexts are deleted.
      SelectObject(target, previousTarget);
      SelectObject(source, previousSource);
    }
    if (source) DeleteDC(source);
    if (target) DeleteDC(target);
    // On failure the earlier cached copy and its scale stay as they were; only the new bitmap is
    // freed.
    if (!drawn) {
      DeleteObject(out);
      return nullptr;
    }
    if (scaled_) DeleteObject(scaled_);
    scaled_ = out;
    scaledAt_ = scale;
    return scaled_;
  }

 private:
  HBITMAP bitmap_;
  int64_t width_, height_;
  mutable HBITMAP scaled_ = nullptr;  // the window thread's, like the bitmap
  mutable ui::FrameScale scaledAt_;
};

}  // namespace

// Rectangles with zero or negative width or height go to GDI unscaled; others land on the device
// pixels nearest their edges.
void GdiCanvas::fill(ui::rect r, ui::Color c) {
  GdiObject brush(*this, CreateSolidBrush(c));
  if (!brush.get()) return;
  RECT rc = ToRECT(r.w > 0 && r.h > 0 ? scale_.toDevice(r) : r);
  FillRect(dc_, &rc, static_cast<HBRUSH>(brush.get()));
}

// A solid pen with the null brush outlines without filling. Rectangle keeps the pen inside the
// exclusive right and bottom edges, so the outline sits on the rectangle's outermost pixels; the
// pen width of 1 is not scaled.
void GdiCanvas::border(ui::rect r, ui::Color c) {
  GdiObject pen(*this, CreatePen(PS_SOLID, 1, c));
  if (!pen.get()) return;
  Selection penSelection(dc_, pen.get());
  Selection brushSelection(dc_, GetStockObject(NULL_BRUSH));
  RECT rc = ToRECT(r.w > 0 && r.h > 0 ? scale_.toDevice(r) : r);
  Rectangle(dc_, rc.left, rc.top, rc.right, rc.bottom);
}

// Each end is scaled on its own. LineTo stops short of its end point, so at the identity scale
// (0,0) to (3,0) lights pixels 0, 1 and 2.
void GdiCanvas::line(int64_t x1, int64_t y1, int64_t x2, int64_t y2, ui::Color c) {
  GdiObject pen(*this, CreatePen(PS_SOLID, 1, c));
  if (!pen.get()) return;
  Selection penSelection(dc_, pen.get());
  MoveToEx(dc_, static_cast<int>(scale_.toDevice(x1)), static_cast<int>(scale_.toDevice(y1)),
           /*lppt=*/nullptr);
  LineTo(dc_, static_cast<int>(scale_.toDevice(x2)), static_cast<int>(scale_.toDevice(y2)));
}

// The height is scaled and rounded, then passed negative so GDI matches the character height
// rather than the cell height: a height of 12 at factor 1.5 asks for -18.
HFONT GdiCanvas::createFont(ui::Font f) {
  std::wstring face = common::os::Widen(f.face);
  const auto height = static_cast<int>(std::lround(f.height * scale_.factor()));
  return CreateFontW(-height, /*cWidth=*/0, /*cEscapement=*/0, /*cOrientation=*/0, f.weight,
                     /*bItalic=*/FALSE, /*bUnderline=*/FALSE, /*bStrikeOut=*/FALSE,
                     DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                     /*iPitchAndFamily=*/0, face.c_str());
}

namespace {

// The DrawText flags of a format: "&" is a letter like any other, not the
// mark of an underlined one.
UINT DrawFlags(ui::TextFormat format) { return static_cast<UINT>(format) | DT_NOPREFIX; }

}  // namespace

// Draws nothing when the font cannot be made. The background mode is transparent, so only the
// glyphs change pixels; the rectangle is scaled whatever its size.
void GdiCanvas::drawText(std::string_view s, ui::rect r, ui::Font f, ui::Color c,
                         ui::TextFormat format) {
  GdiObject font(*this, createFont(f));
  if (!font.get()) return;
  std::wstring text = common::os::Widen(s);
  Selection fontSelection(dc_, font.get());
  SetBkMode(dc_, TRANSPARENT);
  SetTextColor(dc_, c);
  RECT rc = ToRECT(scale_.toDevice(r));
  DrawTextW(dc_, text.data(), static_cast<int>(text.size()), &rc, DrawFlags(format));
}

bool GdiCanvas::textFits(std::string_view s, ui::rect r, ui::Font f, ui::TextFormat format) {
  // An empty or inverted rectangle fits nothing.
  if (r.w <= 0 || r.h <= 0) return false;
  GdiObject font(*this, createFont(f));
  if (!font.get()) return true;  // drawText draws nothing either
  std::wstring text = common::os::Widen(s);
  Selection fontSelection(dc_, font.get());
  const ui::rect d = scale_.toDevice(r);
  // DT_CALCRECT keeps the left and top edges and the width to wrap at, and
  // widens the rectangle to the text's extent.
  RECT rc{0, 0, static_cast<LONG>(d.w), 0};
  DrawTextW(dc_, text.data(), static_cast<int>(text.size()), &rc, DrawFlags(format) | DT_CALCRECT);
  // A text wider than the scaled rectangle fails in every format, and height counts only for
  // kWrap. With a 200x30 device rectangle, a text measured at 180x45 fits other formats but not
  // kWrap.
  if (rc.right > d.w) return false;
  return format != ui::TextFormat::kWrap || rc.bottom <= d.h;
}

// Only bitmaps made by createDIBBitmap can be copied; any other returns false. The bitmap's part
// inside the window goes to the frame's top-left corner, straight from the bitmap at the identity
// scale and otherwise from the halftoned copy at the scaled size.
bool GdiCanvas::copyBitmap(const ui::Bitmap& bitmap) {
  const auto* b = dynamic_cast<const GdiBitmap*>(&bitmap);
  if (!b) return false;
  int w = static_cast<int>(std::min(b->width(), ui::kWindowWidth));
  int h = static_cast<int>(std::min(b->height(), ui::kWindowHeight));
  HBITMAP source = b->handle();
  if (!scale_.identity()) {
    source = b->scaledTo(scale_);
    if (!source) return false;
    const ui::rect d = scale_.toDevice(ui::rect{0, 0, w, h});
    w = static_cast<int>(d.w), h = static_cast<int>(d.h);
  }
  HDC memory = CreateCompatibleDC(dc_);
  if (!memory) return false;
  {
    // The inner scope puts the bitmap back out of the memory context before DeleteDC frees it.
    Selection selection(memory, source);
    BitBlt(dc_, 0, 0, w, h, memory, 0, 0, SRCCOPY);
  }
  DeleteDC(memory);
  return true;
}

// Stretches the image's pixel rows straight to dst, with no cached copy, halftoning only at a
// non-identity scale. A previousMode of zero means either the identity scale or a failed
// SetStretchBltMode, and in both cases the mode is left alone afterwards.
void GdiCanvas::drawImage(const ui::Image& image, ui::rect dst) {
  if (image.empty()) return;
  BITMAPINFO info = bitmapInfoFor(image.width, image.height);
  const ui::rect d = dst.w > 0 && dst.h > 0 ? scale_.toDevice(dst) : dst;
  const int previousMode = scale_.identity() ? 0 : SetStretchBltMode(dc_, HALFTONE);
  if (!scale_.identity()) SetBrushOrgEx(dc_, 0, 0, /*lppt=*/nullptr);
  StretchDIBits(dc_, static_cast<int>(d.x), static_cast<int>(d.y), static_cast<int>(d.w),
                static_cast<int>(d.h), 0, 0, static_cast<int>(image.width),
                static_cast<int>(image.height), image.pixels.data(), &info, DIB_RGB_COLORS,
                SRCCOPY);
  if (previousMode != 0) SetStretchBltMode(dc_, previousMode);
}

// Uncompressed 32-bit pixels of four bytes each, so a w by h picture takes w*h*4 bytes: 640x480
// needs 1,228,800.
BITMAPINFO bitmapInfoFor(int64_t width, int64_t height) {
  BITMAPINFO info{};  // the one colour entry stays all zero
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = static_cast<LONG>(width);
  info.bmiHeader.biHeight = -static_cast<LONG>(height);  // rows top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

// Rejects empty sizes and any pixel buffer whose length is not width*height*4; a 2x3 image needs
// exactly 24 bytes. The pixels are copied into a new DIB section, which the returned GdiBitmap
// owns.
std::unique_ptr<ui::Bitmap> createDIBBitmap(const ui::Image& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<size_t>(image.width * image.height * 4)) {
    return nullptr;
  }
  BITMAPINFO info = bitmapInfoFor(image.width, image.height);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(/*hdc=*/nullptr, &info, DIB_RGB_COLORS, &bits,
                                    /*hSection=*/nullptr, /*offset=*/0);
  if (!bitmap) return nullptr;
  // A handle without bits cannot be filled, so it is freed.
  if (!bits) {
    DeleteObject(bitmap);
    return nullptr;
  }
  std::copy(image.pixels.begin(), image.pixels.end(), static_cast<uint8_t*>(bits));
  return std::make_unique<GdiBitmap>(bitmap, image.width, image.height);
}

namespace {

// A memory context with a 32-bit top-down DIB section selected into it.
class GdiFrame : public OffscreenFrame {
 public:
  // Takes over dc, the bitmap and the object the bitmap displaced; bits point into the DIB section
  // and stay valid while the bitmap lives.
  GdiFrame(HDC dc, HBITMAP bitmap, HGDIOBJ previous, void* bits, int64_t width, int64_t height,
           ui::FrameScale scale)
      : dc_(dc), bitmap_(bitmap), previous_(previous), bits_(static_cast<uint8_t*>(bits)),
        width_(width), height_(height), canvas_(dc, scale) {}
  // The displaced object goes back first, so the bitmap is no longer selected when it is deleted,
  // and the context goes last.
  ~GdiFrame() override {
    SelectObject(dc_, previous_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }

  ui::Canvas& canvas() override { return canvas_; }

  // GdiFlush makes pending GDI drawing reach the bits before they are read. Each pixel's fourth
  // byte is set to 255, so the image comes out opaque whatever GDI left there.
  ui::Image pixels() override {
    GdiFlush();
    ui::Image out;
    out.width = width_;
    out.height = height_;
    out.pixels.assign(bits_, bits_ + width_ * height_ * 4);
    for (size_t i = 3; i < out.pixels.size(); i += 4) out.pixels[i] = 255;
    return out;
  }

 private:
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ previous_;
  uint8_t* bits_;
  int64_t width_, height_;
  GdiCanvas canvas_;
};

}  // namespace

// The bitmap is width by height pixels as given; scale only changes how the canvas maps
// coordinates into it.
common::Result<std::unique_ptr<OffscreenFrame>> OffscreenFrame::Create(int64_t width,
                                                                       int64_t height,
                                                                       ui::FrameScale scale) {
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return common::Fail(common::Error("CreateCompatibleDC failed"));
  BITMAPINFO info = bitmapInfoFor(width, height);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap || !bits) {
    if (bitmap) DeleteObject(bitmap);
    DeleteDC(dc);
    return common::Fail(common::Error("CreateDIBSection failed"));
  }
  // Starts the frame as all zero bytes, so whatever paint leaves undrawn reads back as black.
  std::fill_n(static_cast<uint8_t*>(bits), width * height * 4, 0);
  HGDIOBJ previous = SelectObject(dc, bitmap);
  return std::make_unique<GdiFrame>(dc, bitmap, previous, bits, width, height, scale);
}

// The bitmap is compatible with the window and sized scale.width() by scale.height(). The frame is
// painted there in full, then copied with one BitBlt, so the window never shows a partly drawn
// frame.
void paintFrame(HDC window, const ui::PaintInput& in, ui::FrameScale scale) {
  HDC memory = CreateCompatibleDC(window);
  if (!memory) return;
  const int width = static_cast<int>(scale.width()), height = static_cast<int>(scale.height());
  HBITMAP frame = CreateCompatibleBitmap(window, width, height);
  if (!frame) {
    DeleteDC(memory);
    return;
  }
  HGDIOBJ previous = SelectObject(memory, frame);
  GdiCanvas canvas(memory, scale);
  ui::paint(canvas, in);
  BitBlt(window, 0, 0, width, height, memory, 0, 0, SRCCOPY);
  // The bitmap is deselected before it is deleted, then the context is freed.
  SelectObject(memory, previous);
  DeleteObject(frame);
  DeleteDC(memory);
}

}  // namespace launcher::platform
