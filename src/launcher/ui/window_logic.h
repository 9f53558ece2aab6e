#pragma once
// The window's behaviour without a window: hover, drag zone, clicks, the
// settings overlay's state and actions, game launch and links. The Win32 and
// GTK windows only translate their events into these calls; everything here
// runs on the window thread.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/display/display.h"
#include "launcher/state/launcher_context.h"
#include "launcher/ui/geometry.h"
#include "launcher/ui/paint.h"
#include "launcher/ui/window_shell.h"

namespace launcher::ui {

// The window thread's own state: no lock, nobody else touches it.
struct WindowState {
  std::string hoverName;
  OverlayState overlay;
  common::GameDisplay loadedDisplay;  // last read from or written to LauncherOption.if
};

// Runs work on a task of its own (ACTUALIZAR's interactive patch run).
using TaskStarter = std::function<void(std::function<void()>)>;

// A detached thread.
void startDetachedTask(std::function<void()> work);

struct WindowModel {
  LauncherContext& ctx;
  WindowShell& shell;
  TaskStarter startTask = startDetachedTask;
  WindowState st;
};

inline constexpr int64_t kDragStripHeight = 42;

// The window's top-left corner on a screen: centred, truncated toward zero,
// never negative.
struct WindowOrigin {
  int64_t x = 0;
  int64_t y = 0;
};
WindowOrigin windowOrigin(ScreenSize screen);

// Whether a left-button press at (x, y) drags the window: above the strip's
// bottom and outside the close, minimise and settings buttons.
bool startsDrag(int64_t x, int64_t y);

// The hover rule: a new name under the pointer is stored and repainted;
// the same name changes nothing. Returns whether it repainted.
bool onMouseMove(WindowModel& w, int64_t x, int64_t y);

// The action of a left-button release at (x, y).
void handleClick(WindowModel& w, int64_t x, int64_t y);

// Everything one repaint reads, copied from the shared state now.
PaintInput paintInput(WindowModel& w, const Background* background);

// The settings overlay.
void loadDisplayState(WindowModel& w);
void applyDisplay(WindowModel& w);
common::Resolution recommendedResolution(WindowModel& w);

// Starts the configured game, or tells in a box why not; then closes or
// minimises the window as configured.
void launchGame(WindowModel& w);

// Opens an absolute http or https address with a host; anything else opens
// nothing and leaves one warning line in the UI log. Blank text is ignored.
void openURL(WindowModel& w, std::string_view address);

// The address openURL would hand the desktop (trimmed), or "" when refused.
std::string openableURL(std::string_view address);

// Splits a command line into words by the POSIX shell's quoting rules
// (blanks separate; single quotes literal; double quotes and backslashes
// escape), without expansions.
std::vector<std::string> splitShellWords(std::string_view text);

}  // namespace launcher::ui
