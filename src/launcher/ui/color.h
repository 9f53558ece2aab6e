#pragma once
// Colours of the drawing code: the Windows colour-reference layout, red in
// bits 0-7, green in 8-15, blue in 16-23, the top byte zero.

#include <cstdint>

namespace launcher::ui {

using Color = uint32_t;

constexpr Color rgb(uint8_t red, uint8_t green, uint8_t blue) {
  return Color{red} | Color{green} << 8 | Color{blue} << 16;
}

constexpr uint8_t redOf(Color c) { return c & 0xFF; }
constexpr uint8_t greenOf(Color c) { return (c >> 8) & 0xFF; }
constexpr uint8_t blueOf(Color c) { return (c >> 16) & 0xFF; }

}  // namespace launcher::ui
