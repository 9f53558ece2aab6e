// The PNG decoder of the background picture (a file an operator may replace).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "launcher/ui/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  launcher::ui::Image image = launcher::ui::decodeImage(bytes);
  if (image.empty()) {
    FUZZ_CHECK(image.pixels.empty(), "an empty picture kept pixels");
    return 0;
  }
  FUZZ_CHECK(image.pixels.size() == static_cast<size_t>(image.width * image.height * 4),
             "pixel buffer of the wrong size");
  // Premultiplied: no colour exceeds its alpha.
  for (size_t i = 0; i < image.pixels.size(); i += 4) {
    uint8_t alpha = image.pixels[i + 3];
    FUZZ_CHECK(image.pixels[i] <= alpha && image.pixels[i + 1] <= alpha &&
                   image.pixels[i + 2] <= alpha,
               "colour not premultiplied");
  }
  return 0;
}
