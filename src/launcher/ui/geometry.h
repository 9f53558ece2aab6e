#pragma once
// Rectangles in client pixels of the fixed 1440x900 window.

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

}  // namespace launcher::ui
