#pragma once
// The settings overlay's files: the game's LauncherOption.if and the
// launcher's display preference, read when the overlay opens and written by
// APLICAR.

#include "common/display/display.h"
#include "launcher/ui/window_model.h"

namespace launcher::ui {

// The overlay's choices from the two files (the recommended resolution of
// this screen when the preference is on).
void loadDisplayState(WindowModel& w);

// Writes the choices, then closes the overlay with a box; on failure a box
// says why and the overlay stays as it is.
void applyDisplay(WindowModel& w);

// The best resolution of the table for the primary screen.
common::Resolution recommendedResolution(WindowModel& w);

}  // namespace launcher::ui
