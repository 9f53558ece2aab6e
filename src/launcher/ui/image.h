#pragma once
// Decoded pictures: 4 bytes per pixel in the order blue, green, red, alpha,
// colours premultiplied by alpha, rows top to bottom without padding.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/error.h"

namespace launcher::ui {

struct Image {
  int64_t width = 0;
  int64_t height = 0;
  std::vector<uint8_t> pixels;  // width * height * 4 bytes

  bool empty() const { return width <= 0 || height <= 0 || pixels.empty(); }
};

// The most pixels a picture may have (8K UHD, 7680 x 4320): a header may claim
// far more than any window shows, and decoding allocates 8 bytes per pixel.
inline constexpr int64_t kMaxImagePixels = int64_t{7680} * 4320;

// A PNG (any colour type, depth and interlacing) as premultiplied BGRA; an
// empty Image when the bytes are not a PNG the decoder can read or the
// picture has more than kMaxImagePixels pixels.
Image decodeImage(std::string_view bytes);

// The picture as an 8-bit RGB PNG (alpha dropped), for previews and tests.
common::Status WritePNG(const Image& image, std::string_view path);

}  // namespace launcher::ui
