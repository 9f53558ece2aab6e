#pragma once

#include <functional>
#include <string>
#include <vector>

#include "launcher/platform/native_window.h"
#include "launcher/state/launcher_context.h"

namespace launcher {

// The launcher program after the platform entry has collected its UTF-8
// arguments (without the program name). Returns the process exit code, or
// ends the process itself once the window has closed.
int launcherMain(const std::vector<std::string>& args);

// The start-up after the configuration and the toolkit, in order: the
// display state, the window made while the picture (begun before the
// toolkit) and the first frame's fonts are prepared on threads of their own,
// the picture's log line, the window shown and painted once, the startup
// task (through startStartup), then the message loop until the window is
// destroyed. Returns when the loop ends, with quitting set.
void runLauncherWindow(LauncherContext& ctx, platform::NativeWindow& window,
                       ui::PreparingBackground& background,
                       const std::function<void(LauncherContext&)>& startStartup);

}  // namespace launcher
