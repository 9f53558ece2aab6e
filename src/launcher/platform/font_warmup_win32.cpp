/*
 * Paints the first frame off-screen on the calling thread, so GDI loads its fonts for the whole
 * process, and returns a warm-up whose adopt() does nothing.
 */
#include "launcher/platform/bitmap.h"
#include "launcher/platform/font_warmup.h"

namespace launcher::platform {
namespace {

class GdiWarmup final : public FontWarmup {
 public:
  void adopt() override {}
};

}  // namespace

std::unique_ptr<FontWarmup> FontWarmup::Paint(const ui::PaintInput& frame) {
  if (auto offscreen = OffscreenFrame::Create(ui::kWindowWidth, ui::kWindowHeight)) {
    ui::paint((*offscreen)->canvas(), frame);
  }
  return std::make_unique<GdiWarmup>();
}

}  // namespace launcher::platform
