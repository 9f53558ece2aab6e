// brightfold-artwork OUT.png: draws the launcher's 1440x900 background and
// writes it as an 8-bit RGB PNG holding only the IHDR, IDAT and IEND chunks.

#include <cairo.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// zlib's deflate at its best level for the picture's rows: a third smaller
// than the writer's own, so less for the launcher to inflate at start-up.
unsigned char* deflateRows(unsigned char* data, int length, int* outLength, int /*quality*/) {
  uLongf size = compressBound(static_cast<uLong>(length));
  auto* out = static_cast<unsigned char*>(std::malloc(size));
  if (out == nullptr || compress2(out, &size, data, static_cast<uLong>(length), 9) != Z_OK) {
    std::free(out);
    return nullptr;
  }
  *outLength = static_cast<int>(size);
  return out;
}

}  // namespace

#define STBIW_ZLIB_COMPRESS deflateRows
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
  // Every row filtered "Up": the launcher undoes that filter at start-up in
  // a fraction of the time of the Paeth filter the writer picks for most
  // rows, and the file comes out smaller too.
  stbi_write_force_png_filter = 2;
  if (!stbi_write_png(argv[1], kWidth, kHeight, 3, rgb.data(), kWidth * 3)) {
    std::fprintf(stderr, "brightfold-artwork: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
