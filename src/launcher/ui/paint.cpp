/*
 * Draws one frame back to front; the settings overlay, drawn last, covers everything else.
 */
#include "launcher/ui/paint.h"

namespace launcher::ui {

void paint(Canvas& c, const PaintInput& in) {
  drawBackground(c, in.background);
  drawTop(c, in.state);
  drawSections(c, in.state);
  drawBottom(c, in);
  if (in.overlay.settingsOpen) drawSettings(c, in);
}

}  // namespace launcher::ui
