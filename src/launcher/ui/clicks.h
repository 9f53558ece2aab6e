#pragma once
// The pointer on the window: the drag zone, the hover rule and the action of
// a click, each from the region table.

#include <cstdint>

#include "launcher/ui/window_model.h"

namespace launcher::ui {

inline constexpr int64_t kDragStripHeight = 42;

// Whether a left-button press at (x, y) drags the window: above the strip's
// bottom and outside the close, minimise and settings buttons.
bool startsDrag(int64_t x, int64_t y);

// The hover rule: a new region under the pointer is stored and repainted;
// the same region changes nothing. Returns whether it repainted.
bool onMouseMove(WindowModel& w, int64_t x, int64_t y);

// The action of a left-button release at (x, y).
void handleClick(WindowModel& w, int64_t x, int64_t y);

}  // namespace launcher::ui
