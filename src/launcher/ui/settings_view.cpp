// The settings overlay: screen mode, resolution with its drop-down list, the
// recommended-resolution box and the two buttons, over the right-hand side.

#include "common/base/format.h"
#include "common/display/display.h"
#include "launcher/ui/hit_regions.h"
#include "launcher/ui/paint.h"
#include "launcher/ui/palette.h"
#include "launcher/ui/primitives.h"

namespace launcher::ui {
namespace {

namespace pal = palette;

// Paints the entries of common::resolutions in list order at resolutionItemRect(i). The highlight
// goes to the entry whose Index equals selected, which is compared with Index and not with the
// position i.
void drawResolutionList(Canvas& c, int64_t selected) {
  for (size_t i = 0; i < common::resolutions.size(); ++i) {
    const common::Resolution& res = common::resolutions[i];
    rect item = resolutionItemRect(static_cast<int64_t>(i));
    c.fill(item, res.Index == selected ? pal::kListSelectedFill : pal::kListFill);
    // Drawn once, after the first fill: the later fills cover all of it but
    // the top edge and the first entry's sides.
    if (i == 0) c.border({990, 317, 363, 308}, pal::kListFrame);
    // Set in from the list's edge as the field's value is.
    c.text(res.Label, {item.x + 15, item.y, item.w - 15, item.h}, font(kSegoeUI, 13, 400),
           pal::kListText, TextFormat::kLeft);
  }
}

}  // namespace

// Paints the overlay from in.overlay and the monitor size alone, top to bottom: panel and frame,
// title and close mark, screen-mode toggles, resolution field, the list while it is open, the
// recommended check box, the footnotes and the two buttons.
void drawSettings(Canvas& c, const PaintInput& in) {
  const OverlayState& o = in.overlay;
  const rect panel = regionRect(Region::kSettingsPanel);
  c.fill(panel, pal::kPanelFill);
  c.border(panel, pal::kSettingsFrame);
  c.text("\u2699  CONFIGURACIÓN", {985, 80, 335, 38}, font(kGeorgia, 21, 700),
         pal::kSettingsTitle, TextFormat::kLeft);
  c.text("\u00D7", {1344, 78, 30, 32}, font(kSegoeUI, 24, 400), pal::kSettingsClose,
         TextFormat::kCenter);
  c.line(982, 126, 1368, 126, pal::kSettingsRule);
  c.text("PANTALLA", {990, 140, 250, 28}, font(kSegoeUI, 15, 700), pal::kSettingsHeading,
         TextFormat::kLeft);
  c.text("Modo de pantalla", {990, 158, 300, 24}, font(kSegoeUI, 13, 400), pal::kSettingsLabel,
         TextFormat::kLeft);
  // selectedWindowMode 1 marks the window toggle and 0 marks full screen; any other value leaves
  // both unmarked.
  toggle(c, regionRect(Region::kWindow), "Ventana", o.selectedWindowMode == 1);
  toggle(c, regionRect(Region::kFullscreen), "Pantalla completa", o.selectedWindowMode == 0);
  c.text("Resolución", {990, 238, 260, 24}, font(kSegoeUI, 13, 400), pal::kSettingsLabel,
         TextFormat::kLeft);
  subpanel(c, regionRect(Region::kResolution));

  // The field, the list highlight and the Aplicará footnote all follow selectedResolution through
  // this one lookup. Only the field adds the (Recomendada) suffix when useRecommended is set.
  std::string label(common::ResolutionByIndex(o.selectedResolution).Label);
  c.text(o.useRecommended ? label + "  (Recomendada)" : label, {1005, 270, 310, 44},
         font(kSegoeUI, 14, 400), pal::kSettingsValue, TextFormat::kLeft);
  c.text("\u2304", {1315, 270, 28, 44}, font(kSegoeUI, 20, 400), pal::kSettingsArrow,
         TextFormat::kCenter);
  // Painted only while the list is open, and drawn before the check box and footnotes, so those
  // paint over any part of the list they share.
  if (o.resolutionListOpen) drawResolutionList(c, o.selectedResolution);

  check(c, regionRect(Region::kRecommended), "Usar resolución recomendada del monitor",
        o.useRecommended);
  c.line(982, 700, 1368, 700, pal::kSettingsRule);
  // With in.screenWidth 1920 and in.screenHeight 1080, this gives "Monitor: 1920 x 1080".
  c.text(common::Sprintf("Monitor: %d x %d", in.screenWidth, in.screenHeight),
         {990, 676, 360, 22}, font(kSegoeUI, 12, 400), pal::kSettingsFootnote,
         TextFormat::kTopLeft);
  c.text("Aplicará: " + label, {990, 700, 360, 18}, font(kSegoeUI, 12, 400),
         pal::kSettingsFootnote, TextFormat::kTopLeft);
  button(c, Region::kCancel, "CANCELAR", false, in.hoverName);
  button(c, Region::kApply, "APLICAR", true, in.hoverName);
}

}  // namespace launcher::ui
