#pragma once
// The process's DPI awareness and what the window's placement needs of a
// monitor: its rectangle, its work area and its density. The functions that
// Windows 10 added to user32 are looked up at run time, so older systems (and
// Wine) take the older ones.

#include <windows.h>

#include <cstdint>

#include "launcher/ui/window_fit.h"

namespace launcher::platform {

// Tells Windows that the process draws for the monitor's density itself, so
// that it does not stretch the window's pixels: per monitor where Windows
// can, else for the system's density. Before any window exists.
void declareDpiAware();

// The monitor with its density; for a window, that of the window.
ui::Monitor monitorInfo(HMONITOR monitor, int64_t dpi);
int64_t windowDpi(HWND window);
int64_t systemDpi();

}  // namespace launcher::platform
