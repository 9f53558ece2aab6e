/*
 * Paints one frame off-screen on the calling thread so that Pango finds, loads and shapes its
 * fonts there. It then keeps a reference to that thread's default Pango Cairo font map, and
 * adopt() makes that map the default of the thread that calls it.
 */
#include <pango/pangocairo.h>

#include "launcher/platform/bitmap.h"
#include "launcher/platform/font_warmup.h"

namespace launcher::platform {
namespace {

class PangoWarmup final : public FontWarmup {
 public:
  explicit PangoWarmup(PangoFontMap* fonts) : fonts_(fonts) {}
  ~PangoWarmup() override { g_object_unref(fonts_); }
  PangoWarmup(const PangoWarmup&) = delete;
  PangoWarmup& operator=(const PangoWarmup&) = delete;

  void adopt() override { pango_cairo_font_map_set_default(PANGO_CAIRO_FONT_MAP(fonts_)); }

 private:
  PangoFontMap* fonts_;  // a reference of its own: it outlives the warm-up thread
};

}  // namespace

std::unique_ptr<FontWarmup> FontWarmup::Paint(const ui::PaintInput& frame) {
  if (auto offscreen = OffscreenFrame::Create(ui::kWindowWidth, ui::kWindowHeight)) {
    ui::paint((*offscreen)->canvas(), frame);
  }
  // The reference is taken even when the off-screen frame could not be made; the destructor
  // releases it.
  return std::make_unique<PangoWarmup>(
      PANGO_FONT_MAP(g_object_ref(pango_cairo_font_map_get_default())));
}

}  // namespace launcher::platform
