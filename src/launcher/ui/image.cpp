#include "launcher/ui/image.h"

#include <memory>

#include "common/base/format.h"
#include "common/os/file.h"

// One copy of the decoder and encoder in the program, PNG only.
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace launcher::ui {

Image decodeImage(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > static_cast<size_t>(INT32_MAX)) return {};
  int w = 0, h = 0, channels = 0;
  // The size first, from the header alone: the decoder allocates the whole
  // picture before it finds out whether the data is there.
  if (!stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                             static_cast<int>(bytes.size()), &w, &h, &channels) ||
      int64_t{w} * h > kMaxImagePixels) {
    return {};
  }
  // Colours are premultiplied at 16 bits per channel and the high byte kept.
  // An 8-bit picture (the embedded one) is decoded at 8 bits and each value
  // widened as the decoder's 16-bit output would have it (c * 257): the same
  // pixels without the decoder's second pass over twice the memory, which
  // cost a third of the start-up's decoding.
  auto premultiplied = [](uint8_t* dst, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    auto scaled = [a](uint32_t c) { return static_cast<uint8_t>(c * a / 0xFFFF >> 8); };
    dst[0] = scaled(b);
    dst[1] = scaled(g);
    dst[2] = scaled(r);
    dst[3] = static_cast<uint8_t>(a >> 8);
  };
  const auto* png = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int length = static_cast<int>(bytes.size());
  Image out;
  if (stbi_is_16_bit_from_memory(png, length)) {
    std::unique_ptr<stbi_us, void (*)(void*)> data(
        stbi_load_16_from_memory(png, length, &w, &h, &channels, 4), stbi_image_free);
    if (!data || w <= 0 || h <= 0) return {};
    out.width = w;
    out.height = h;
    out.pixels.resize(static_cast<size_t>(w) * h * 4);
    const stbi_us* src = data.get();
    uint8_t* dst = out.pixels.data();
    for (size_t i = 0, n = static_cast<size_t>(w) * h; i < n; ++i, src += 4, dst += 4) {
      premultiplied(dst, src[0], src[1], src[2], src[3]);
    }
    return out;
  }
  std::unique_ptr<stbi_uc, void (*)(void*)> data(
      stbi_load_from_memory(png, length, &w, &h, &channels, 4), stbi_image_free);
  if (!data || w <= 0 || h <= 0) return {};
  out.width = w;
  out.height = h;
  out.pixels.resize(static_cast<size_t>(w) * h * 4);
  const stbi_uc* src = data.get();
  uint8_t* dst = out.pixels.data();
  for (size_t i = 0, n = static_cast<size_t>(w) * h; i < n; ++i, src += 4, dst += 4) {
    if (src[3] == 0xFF) {  // opaque: the widened colour's high byte is the colour
      dst[0] = src[2], dst[1] = src[1], dst[2] = src[0], dst[3] = 0xFF;
    } else {
      premultiplied(dst, src[0] * 257u, src[1] * 257u, src[2] * 257u, src[3] * 257u);
    }
  }
  return out;
}

common::Status WritePNG(const Image& image, std::string_view path) {
  if (image.empty() || image.pixels.size() != static_cast<size_t>(image.width * image.height * 4)) {
    return common::Fail(common::Errorf("no picture to write to %s", path));
  }
  std::vector<uint8_t> rgb(static_cast<size_t>(image.width * image.height * 3));
  for (size_t i = 0, j = 0; i < image.pixels.size(); i += 4, j += 3) {
    rgb[j] = image.pixels[i + 2];
    rgb[j + 1] = image.pixels[i + 1];
    rgb[j + 2] = image.pixels[i];
  }
  std::string png;
  auto append = [](void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), size);
  };
  if (!stbi_write_png_to_func(append, &png, static_cast<int>(image.width),
                              static_cast<int>(image.height), 3, rgb.data(),
                              static_cast<int>(image.width * 3))) {
    return common::Fail(common::Errorf("could not encode PNG for %s", path));
  }
  return common::os::WriteFileAtomic(path, png);
}

}  // namespace launcher::ui
