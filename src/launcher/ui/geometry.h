#pragma once
// Rectangles in the frame's pixels: the 1440x900 layout everything is drawn
// and hit-tested in, whatever size the window shows it at.

#include <cstdint>

namespace launcher::ui {

inline constexpr int64_t kWindowWidth = 1440;
inline constexpr int64_t kWindowHeight = 900;

struct rect {
  int64_t x = 0, y = 0, w = 0, h = 0;

  // Left and top edges inside, right and bottom edges outside.
  constexpr bool has(int64_t px, int64_t py) const {
    return x <= px && px < x + w && y <= py && py < y + h;
  }
  bool operator==(const rect&) const = default;
};

// How the frame's pixels map to a device's: units / 180 device pixels for
// one of the frame's, so that the whole frame is 8 x units by 5 x units
// device pixels and keeps its shape at every size. 180 is the frame as it is.
struct FrameScale {
  static constexpr int64_t kIdentity = 180;
  int64_t units = kIdentity;

  constexpr bool identity() const { return units == kIdentity; }
  constexpr double factor() const {
    return static_cast<double>(units) / static_cast<double>(kIdentity);
  }
  // The device's size of the whole frame.
  constexpr int64_t width() const { return kWindowWidth * units / kIdentity; }
  constexpr int64_t height() const { return kWindowHeight * units / kIdentity; }

  // The device pixel edge nearest to the frame's edge v.
  constexpr int64_t toDevice(int64_t v) const {
    return FloorDiv(2 * v * units + kIdentity, 2 * kIdentity);
  }
  // The frame's pixel under the centre of the device pixel p, a centre on an
  // edge counting to the left of or above it, as toDevice rounds edges half
  // up: a point is in a rectangle exactly where toDevice draws it.
  constexpr int64_t toFrame(int64_t p) const {
    return FloorDiv((2 * p + 1) * kIdentity - 1, 2 * units);
  }
  // r's edges on the device; a side that is not empty keeps one pixel at
  // least, so that no line or small mark vanishes on a small window.
  constexpr rect toDevice(rect r) const {
    const int64_t x0 = toDevice(r.x), y0 = toDevice(r.y);
    int64_t w = toDevice(r.x + r.w) - x0, h = toDevice(r.y + r.h) - y0;
    if (r.w > 0 && w < 1) w = 1;
    if (r.h > 0 && h < 1) h = 1;
    return {x0, y0, w, h};
  }

  bool operator==(const FrameScale&) const = default;

 private:
  static constexpr int64_t FloorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
  }
};

}  // namespace launcher::ui
