#pragma once
// JUGAR's last step: the configured game started through the window shell.

#include "launcher/ui/window_model.h"

namespace launcher::ui {

// Starts the configured game, or tells in a box why not; then closes or
// minimises the window as configured.
void launchGame(WindowModel& w);

}  // namespace launcher::ui
