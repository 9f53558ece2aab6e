/*
 * Sizes and places the launcher window on a monitor. The frame is scaled by dpi against 96, capped
 * so it fits the work area (or the screen when the work area is empty), centred on the screen, and
 * then clamped inside that area.
 */
#include "launcher/ui/window_fit.h"

#include <algorithm>

namespace launcher::ui {

WindowPlacement placeWindow(const Monitor& m) {
  constexpr int64_t kBaseDpi = 96;
  const rect area = m.workArea.w > 0 && m.workArea.h > 0 ? m.workArea : m.screen;
  const int64_t dpi = m.dpi > 0 ? m.dpi : kBaseDpi;
  int64_t units = FrameScale::kIdentity * dpi / kBaseDpi;
  if (area.w > 0 && area.h > 0) {
    // The frame is 8 x units by 5 x units pixels.
    units = std::min({units, area.w * FrameScale::kIdentity / kWindowWidth,
                      area.h * FrameScale::kIdentity / kWindowHeight});
  }
  WindowPlacement p;
  // At least one unit, so even a tiny area yields a frame.
  p.scale.units = std::max<int64_t>(units, 1);
  const int64_t w = p.scale.width(), h = p.scale.height();
  p.x = m.screen.x + std::max<int64_t>(0, (m.screen.w - w) / 2);
  p.y = m.screen.y + std::max<int64_t>(0, (m.screen.h - h) / 2);
  if (area.w > 0 && area.h > 0) {
    p.x = std::clamp(p.x, area.x, std::max(area.x, area.x + area.w - w));
    p.y = std::clamp(p.y, area.y, std::max(area.y, area.y + area.h - h));
  }
  return p;
}

}  // namespace launcher::ui
