#include "launcher/platform/gdi_canvas_win32.h"

#include <algorithm>
#include <memory>
#include <string>

#include "common/os/win32_text.h"
#include "launcher/platform/bitmap.h"

namespace launcher::platform {

// A brush, pen or font owned for the length of one drawing call.
class GdiObject {
 public:
  GdiObject(GdiCanvas& canvas, HGDIOBJ object) : canvas_(canvas), object_(object) {
    if (object_) ++canvas_.live_, ++canvas_.created_;
  }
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

RECT ToRECT(ui::rect r) {
  return RECT{static_cast<LONG>(r.x), static_cast<LONG>(r.y), static_cast<LONG>(r.x + r.w),
              static_cast<LONG>(r.y + r.h)};
}

class GdiBitmap : public ui::Bitmap {
 public:
  GdiBitmap(HBITMAP bitmap, int64_t width, int64_t height)
      : bitmap_(bitmap), width_(width), height_(height) {}
  ~GdiBitmap() override { DeleteObject(bitmap_); }
  int64_t width() const override { return width_; }
  int64_t height() const override { return height_; }
  HBITMAP handle() const { return bitmap_; }

 private:
  HBITMAP bitmap_;
  int64_t width_, height_;
};

}  // namespace

void GdiCanvas::fill(ui::rect r, ui::Color c) {
  GdiObject brush(*this, CreateSolidBrush(c));
  if (!brush.get()) return;
  RECT rc = ToRECT(r);
  FillRect(dc_, &rc, static_cast<HBRUSH>(brush.get()));
}

void GdiCanvas::border(ui::rect r, ui::Color c) {
  GdiObject pen(*this, CreatePen(PS_SOLID, 1, c));
  if (!pen.get()) return;
  Selection penSelection(dc_, pen.get());
  Selection brushSelection(dc_, GetStockObject(NULL_BRUSH));
  RECT rc = ToRECT(r);
  Rectangle(dc_, rc.left, rc.top, rc.right, rc.bottom);
}

void GdiCanvas::line(int64_t x1, int64_t y1, int64_t x2, int64_t y2, ui::Color c) {
  GdiObject pen(*this, CreatePen(PS_SOLID, 1, c));
  if (!pen.get()) return;
  Selection penSelection(dc_, pen.get());
  MoveToEx(dc_, static_cast<int>(x1), static_cast<int>(y1), /*lppt=*/nullptr);
  LineTo(dc_, static_cast<int>(x2), static_cast<int>(y2));
}

void GdiCanvas::drawText(std::string_view s, ui::rect r, ui::Font f, ui::Color c,
                         ui::TextFormat format) {
  std::wstring face = common::os::Widen(f.face);
  GdiObject font(*this, CreateFontW(-f.height, /*cWidth=*/0, /*cEscapement=*/0,
                                    /*cOrientation=*/0, f.weight, /*bItalic=*/FALSE,
                                    /*bUnderline=*/FALSE, /*bStrikeOut=*/FALSE, DEFAULT_CHARSET,
                                    OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                                    /*iPitchAndFamily=*/0, face.c_str()));
  if (!font.get()) return;
  std::wstring text = common::os::Widen(s);
  Selection fontSelection(dc_, font.get());
  SetBkMode(dc_, TRANSPARENT);
  SetTextColor(dc_, c);
  RECT rc = ToRECT(r);
  DrawTextW(dc_, text.data(), static_cast<int>(text.size()), &rc, static_cast<UINT>(format));
}

bool GdiCanvas::copyBitmap(const ui::Bitmap& bitmap) {
  const auto* b = dynamic_cast<const GdiBitmap*>(&bitmap);
  if (!b) return false;
  HDC memory = CreateCompatibleDC(dc_);
  if (!memory) return false;
  {
    Selection selection(memory, b->handle());
    BitBlt(dc_, 0, 0, static_cast<int>(std::min(b->width(), ui::kWindowWidth)),
           static_cast<int>(std::min(b->height(), ui::kWindowHeight)), memory, 0, 0, SRCCOPY);
  }
  DeleteDC(memory);
  return true;
}

void GdiCanvas::drawImage(const ui::Image& image, ui::rect dst) {
  if (image.empty()) return;
  BITMAPINFO info = bitmapInfoFor(image.width, image.height);
  StretchDIBits(dc_, static_cast<int>(dst.x), static_cast<int>(dst.y), static_cast<int>(dst.w),
                static_cast<int>(dst.h), 0, 0, static_cast<int>(image.width),
                static_cast<int>(image.height), image.pixels.data(), &info, DIB_RGB_COLORS,
                SRCCOPY);
}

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
  GdiFrame(HDC dc, HBITMAP bitmap, HGDIOBJ previous, void* bits, int64_t width, int64_t height)
      : dc_(dc), bitmap_(bitmap), previous_(previous), bits_(static_cast<uint8_t*>(bits)),
        width_(width), height_(height), canvas_(dc) {}
  ~GdiFrame() override {
    SelectObject(dc_, previous_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }

  ui::Canvas& canvas() override { return canvas_; }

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

common::Result<std::unique_ptr<OffscreenFrame>> OffscreenFrame::Create(int64_t width,
                                                                       int64_t height) {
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
  std::fill_n(static_cast<uint8_t*>(bits), width * height * 4, 0);
  HGDIOBJ previous = SelectObject(dc, bitmap);
  return std::make_unique<GdiFrame>(dc, bitmap, previous, bits, width, height);
}

void paintFrame(HDC window, const ui::PaintInput& in) {
  HDC memory = CreateCompatibleDC(window);
  if (!memory) return;
  HBITMAP frame = CreateCompatibleBitmap(window, static_cast<int>(ui::kWindowWidth),
                                         static_cast<int>(ui::kWindowHeight));
  if (!frame) {
    DeleteDC(memory);
    return;
  }
  HGDIOBJ previous = SelectObject(memory, frame);
  GdiCanvas canvas(memory);
  ui::paint(canvas, in);
  BitBlt(window, 0, 0, static_cast<int>(ui::kWindowWidth), static_cast<int>(ui::kWindowHeight),
         memory, 0, 0, SRCCOPY);
  SelectObject(memory, previous);
  DeleteObject(frame);
  DeleteDC(memory);
}

}  // namespace launcher::platform
