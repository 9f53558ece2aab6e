/*
 * Looks up newer user32 functions by name at run time and falls back to older calls where they are
 * missing. This covers the process's DPI awareness, a monitor's rectangles and work area, and the
 * density of the system or a window.
 */
#include "launcher/platform/monitor_win32.h"

namespace launcher::platform {
namespace {

// A user32 function by name, or null where this Windows has none.
template <typename Function>
Function User32Function(const char* name) {
  // GetModuleHandleW finds user32 only if it is already loaded and takes no reference, so nothing
  // is freed here.
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (user32 == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(user32, name)));
}

// RECT's right and bottom are exclusive: {10, 20, 110, 220} becomes x 10, y 20, w 100, h 200.
ui::rect FromRECT(const RECT& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }

}  // namespace

void declareDpiAware() {
  using SetContext = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
  if (auto set = User32Function<SetContext>("SetProcessDpiAwarenessContext")) {
    // The second per-monitor form (Windows 10 1703), then the first (1607).
    if (set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) return;
    if (set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE)) return;
  }
  using SetAware = BOOL(WINAPI*)();
  // The oldest call, which declares awareness of the system density only.
  if (auto set = User32Function<SetAware>("SetProcessDPIAware")) set();
}

ui::Monitor monitorInfo(HMONITOR monitor, int64_t dpi) {
  ui::Monitor m;
  m.dpi = dpi;
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  // Without a monitor or its info, the screen is the primary screen's size at the origin and the
  // work area is the system's; workArea keeps its default if that call fails too.
  if (monitor != nullptr && GetMonitorInfoW(monitor, &info)) {
    m.screen = FromRECT(info.rcMonitor);
    m.workArea = FromRECT(info.rcWork);
    return m;
  }
  m.screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  RECT work{};
  if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) m.workArea = FromRECT(work);
  return m;
}

int64_t systemDpi() {
  using GetForSystem = UINT(WINAPI*)();
  if (auto get = User32Function<GetForSystem>("GetDpiForSystem")) return get();
  HDC screen = GetDC(nullptr);
  // Falls back to 96, the default density, when there is no screen context or when LOGPIXELSX is
  // not positive.
  if (screen == nullptr) return USER_DEFAULT_SCREEN_DPI;
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
}

int64_t windowDpi(HWND window) {
  using GetForWindow = UINT(WINAPI*)(HWND);
  if (auto get = User32Function<GetForWindow>("GetDpiForWindow")) {
    // A zero from GetDpiForWindow falls through to the system density.
    if (UINT dpi = get(window); dpi > 0) return dpi;
  }
  return systemDpi();
}

}  // namespace launcher::platform
