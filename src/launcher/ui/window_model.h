#pragma once
// The window's behaviour without a window: what the window thread keeps, and
// what it needs from the rest of the program. The Win32 and GTK windows only
// translate their events into the calls of clicks.h; everything here runs on
// the window thread.

#include <cstdint>
#include <functional>

#include "common/display/display.h"
#include "launcher/state/launcher_context.h"
#include "launcher/ui/hit_regions.h"
#include "launcher/ui/paint.h"
#include "launcher/ui/window_shell.h"

namespace launcher::ui {

// The window thread's own state: no lock, nobody else touches it.
struct WindowState {
  Region hoverName = Region::kNone;
  OverlayState overlay;
  common::GameDisplay loadedDisplay;  // last read from or written to LauncherOption.if
};

// Runs work on a task of its own.
using TaskStarter = std::function<void(std::function<void()>)>;

// A detached thread.
void startDetachedTask(std::function<void()> work);

struct WindowModel {
  LauncherContext& ctx;
  WindowShell& shell;
  // ACTUALIZAR's action (the program's interactive patch run), run through
  // startTask. The window knows it only as an action.
  std::function<void()> update;
  TaskStarter startTask = startDetachedTask;
  WindowState st;
};

// Everything one repaint reads, copied from the shared state now.
PaintInput paintInput(WindowModel& w, const Background* background);

}  // namespace launcher::ui
