#pragma once
// Where the window goes on its monitor, and how large: the frame as large
// as the monitor's density asks (1:1 at 96 dpi), but never larger than the
// work area, which it keeps its shape in; centred on the screen as it always
// was, then moved into the work area. Where the frame fits at 96 dpi nothing
// changes: 1440x900, centred on the screen.

#include <cstdint>

#include "launcher/ui/geometry.h"

namespace launcher::ui {

// A monitor in desktop pixels.
struct Monitor {
  rect screen;
  rect workArea;  // the screen without its task bars; empty when unknown
  int64_t dpi = 96;
};

struct WindowPlacement {
  int64_t x = 0, y = 0;  // the window's top-left corner on the desktop
  FrameScale scale;      // its size: scale.width() by scale.height()

  bool operator==(const WindowPlacement&) const = default;
};

WindowPlacement placeWindow(const Monitor& monitor);

}  // namespace launcher::ui
