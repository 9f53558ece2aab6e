// brightfold-artwork OUT.png: draws the launcher's 1440x900 background and
// writes it as an 8-bit RGB PNG holding only the IHDR, IDAT and IEND chunks.

#include <cairo.h>

#include <cstdio>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "paint_kit.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: brightfold-artwork OUT.png\n");
    return 2;
  }
  constexpr int kWidth = 1440, kHeight = 900;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
  cairo_t* cr = cairo_create(surface);
  artwork::paintScene(cr);
  artwork::paintFrames(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);

  const unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  std::vector<unsigned char> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const unsigned char* p = data + y * stride + x * 4;  // B, G, R, unused
      unsigned char* q = rgb.data() + (static_cast<size_t>(y) * kWidth + x) * 3;
      q[0] = p[2], q[1] = p[1], q[2] = p[0];
    }
  }
  cairo_surface_destroy(surface);
  stbi_write_png_compression_level = 9;
  if (!stbi_write_png(argv[1], kWidth, kHeight, 3, rgb.data(), kWidth * 3)) {
    std::fprintf(stderr, "brightfold-artwork: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
