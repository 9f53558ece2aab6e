#pragma once
// The platform's prepared copy of a picture (a DIB section on Windows, a Cairo
// image surface on Linux), and an off-screen frame drawn by the platform's
// canvas, for the preview command and pixel tests.

#include <cstdint>
#include <memory>

#include "common/base/error.h"
#include "launcher/ui/canvas.h"
#include "launcher/ui/image.h"

namespace launcher::platform {

// Null when the size or byte count is wrong or the platform refuses.
std::unique_ptr<ui::Bitmap> createDIBBitmap(const ui::Image& image);

class OffscreenFrame {
 public:
  virtual ~OffscreenFrame() = default;
  // A frame of width x height pixels, initially black, whose canvas draws at
  // scale.
  static common::Result<std::unique_ptr<OffscreenFrame>> Create(int64_t width, int64_t height,
                                                                ui::FrameScale scale = {});

  virtual ui::Canvas& canvas() = 0;
  // What has been drawn so far, as an opaque picture.
  virtual ui::Image pixels() = 0;
};

}  // namespace launcher::platform
