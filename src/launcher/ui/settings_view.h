#pragma once
// Geometry of the settings overlay beyond the named hit rectangles.

#include <cstdint>

#include "launcher/ui/geometry.h"

namespace launcher::ui {

// Entry i (from 0) of the open resolution list.
rect resolutionItemRect(int64_t i);

}  // namespace launcher::ui
