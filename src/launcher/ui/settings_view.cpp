// The settings overlay: screen mode, resolution with its drop-down list, the
// recommended-resolution box and the two buttons, over the right-hand side.

#include "common/base/format.h"
#include "common/display/display.h"
#include "launcher/ui/hit_regions.h"
#include "launcher/ui/paint.h"
#include "launcher/ui/primitives.h"
#include "launcher/ui/settings_view.h"

namespace launcher::ui {
namespace {

constexpr Color kRule = rgb(0x3E, 0x50, 0x5E);
constexpr Color kLabel = rgb(0xC3, 0xCF, 0xD9);
constexpr Color kFootnote = rgb(0x9E, 0xB2, 0xBF);

void drawResolutionList(Canvas& c, int64_t selected) {
  for (size_t i = 0; i < common::resolutions.size(); ++i) {
    const common::Resolution& res = common::resolutions[i];
    rect item = resolutionItemRect(static_cast<int64_t>(i));
    c.fill(item, res.Index == selected ? rgb(0x16, 0x43, 0x64) : rgb(0x0A, 0x1C, 0x28));
    // Drawn once, after the first fill: the later fills cover all of it but
    // the top edge and the first entry's sides.
    if (i == 0) c.border({990, 317, 363, 308}, rgb(0x4D, 0x64, 0x76));
    c.text(res.Label, item, font(kSegoeUI, 13, 400), rgb(0xE6, 0xEB, 0xEF), TextFormat::kLeft);
  }
}

}  // namespace

rect resolutionItemRect(int64_t i) { return {990, 317 + 28 * i, 363, 28}; }

void drawSettings(Canvas& c, const PaintInput& in) {
  const OverlayState& o = in.overlay;
  c.fill(kSettingsPanelRect, rgb(0x06, 0x13, 0x1D));
  c.border(kSettingsPanelRect, rgb(0x9D, 0x7D, 0x41));
  c.text("\u2699  CONFIGURACIÓN", {985, 80, 335, 38}, font(kGeorgia, 21, 700),
         rgb(0xE7, 0xC5, 0x7E), TextFormat::kLeft);
  c.text("\u00D7", {1344, 78, 30, 32}, font(kSegoeUI, 24, 400), rgb(0xD2, 0xDE, 0xE8),
         TextFormat::kCenter);
  c.line(982, 126, 1368, 126, kRule);
  c.text("PANTALLA", {990, 140, 250, 28}, font(kSegoeUI, 15, 700), rgb(0xDB, 0xBC, 0x77),
         TextFormat::kLeft);
  c.text("Modo de pantalla", {990, 158, 300, 24}, font(kSegoeUI, 13, 400), kLabel,
         TextFormat::kLeft);
  toggle(c, kWindowRect, "Ventana", o.selectedWindowMode == 1);
  toggle(c, kFullscreenRect, "Pantalla completa", o.selectedWindowMode == 0);
  c.text("Resolución", {990, 238, 260, 24}, font(kSegoeUI, 13, 400), kLabel, TextFormat::kLeft);
  subpanel(c, kResolutionRect);

  std::string label(common::ResolutionByIndex(o.selectedResolution).Label);
  c.text(o.useRecommended ? label + "  (Recomendada)" : label, {1005, 270, 310, 44},
         font(kSegoeUI, 14, 400), rgb(0xE8, 0xED, 0xF1), TextFormat::kLeft);
  c.text("\u2304", {1315, 270, 28, 44}, font(kSegoeUI, 20, 400), rgb(0xDC, 0xE4, 0xEB),
         TextFormat::kCenter);
  if (o.resolutionListOpen) drawResolutionList(c, o.selectedResolution);

  check(c, kRecommendedRect, "Usar resolución recomendada del monitor", o.useRecommended);
  c.line(982, 700, 1368, 700, kRule);
  c.text(common::Sprintf("Monitor: %d x %d", in.screenWidth, in.screenHeight),
         {990, 676, 360, 22}, font(kSegoeUI, 12, 400), kFootnote, TextFormat::kTopLeft);
  c.text("Aplicará: " + label, {990, 700, 360, 18}, font(kSegoeUI, 12, 400), kFootnote,
         TextFormat::kTopLeft);
  Hover hover{in.hoverName, o.settingsOpen};
  button(c, kCancelRect, "CANCELAR", false, hover);
  button(c, kApplyRect, "APLICAR", true, hover);
}

}  // namespace launcher::ui
