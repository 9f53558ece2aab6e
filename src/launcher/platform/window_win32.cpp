// The Win32 window: class, popup placed and scaled for its monitor, message
// loop and wndProc. Every message is translated into a call of the window
// logic, the pointer's position into the frame's coordinates; nothing here
// decides what a click does.

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "common/base/format.h"
#include "launcher/platform/gdi_canvas_win32.h"
#include "launcher/platform/monitor_win32.h"
#include "launcher/platform/native_window.h"
#include "launcher/platform/text_win32.h"
#include "launcher/ui/hit_regions.h"
#include "launcher/ui/window_fit.h"

namespace launcher::platform {

namespace {

constexpr wchar_t kClassName[] = L"BrightfoldNordicLauncherV121";
constexpr wchar_t kTitle[] = L"Brightfold Launcher";
constexpr UINT kRepaintMessage = WM_APP + 1;  // 0x8001

// The client position of a mouse message, each half as a signed 16-bit value.
int64_t lowX(LPARAM lp) { return static_cast<int16_t>(lp & 0xFFFF); }
int64_t highY(LPARAM lp) { return static_cast<int16_t>((lp >> 16) & 0xFFFF); }

class Win32Window final : public NativeWindow {
 public:
  void invalidate() override {
    if (HWND h = hwnd_.load()) InvalidateRect(h, nullptr, FALSE);
  }
  void postRepaint() override {
    if (HWND h = hwnd_.load()) PostMessageW(h, kRepaintMessage, 0, 0);
  }
  void box(std::string_view text, std::string_view caption, BoxIcon icon) override {
    std::wstring t = u16(text).value_or(L"");
    std::wstring c = u16(caption).value_or(L"");
    MessageBoxW(hwnd_.load(), t.c_str(), c.c_str(), MB_OK | static_cast<UINT>(icon));
  }
  void exitProcess(int code) override { std::_Exit(code); }

  void close() override { PostMessageW(hwnd_.load(), WM_CLOSE, 0, 0); }
  void minimize() override { ShowWindow(hwnd_.load(), SW_MINIMIZE); }
  ui::ScreenSize screenSize() override {
    return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }
  ui::GameStartResult startGame(const ui::GameStart& game) override {
    return startGameProcess(game, hwnd_.load(), [this](std::string_view line) {
      model_->ctx.log(line);
    });
  }
  void openExternal(std::string_view url) override { openWithDesktop(url, hwnd_.load()); }

  void create(ui::WindowModel& model,
              const std::function<const ui::Background&()>& picture) override {
    model_ = &model;
    HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &Win32Window::wndProc;
    wc.hInstance = module;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kClassName;
    if (RegisterClassExW(&wc) == 0) fatal("RegisterClassExW");
    // On the primary monitor at the system's density; once the window
    // exists, at its own monitor's, where that differs.
    ui::Monitor monitor =
        monitorInfo(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), systemDpi());
    ui::WindowPlacement at = ui::placeWindow(monitor);
    scale_ = at.scale;
    self_ = this;
    // Hidden until the picture is there (it may still be decoding), so the
    // window appears painted.
    HWND h = CreateWindowExW(0, kClassName, kTitle, WS_POPUP, static_cast<int>(at.x),
                             static_cast<int>(at.y), static_cast<int>(at.scale.width()),
                             static_cast<int>(at.scale.height()), nullptr, nullptr, module,
                             nullptr);
    if (h == nullptr) fatal("CreateWindowExW");
    hwnd_.store(h);
    if (int64_t dpi = windowDpi(h); dpi != monitor.dpi) {
      monitor = monitorInfo(MonitorFromWindow(h, MONITOR_DEFAULTTOPRIMARY), dpi);
      at = ui::placeWindow(monitor);
      move(h, at);
    }
    background_ = &picture();
    logPlacement(monitor, at);
    ShowWindow(h, SW_SHOW);
    UpdateWindow(h);
  }

  void runMessageLoop() override {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }

 private:
  [[noreturn]] static void fatal(const char* reason) {
    std::fputs(reason, stderr);
    std::abort();
  }

  void move(HWND h, const ui::WindowPlacement& at) {
    scale_ = at.scale;
    SetWindowPos(h, nullptr, static_cast<int>(at.x), static_cast<int>(at.y),
                 static_cast<int>(at.scale.width()), static_cast<int>(at.scale.height()),
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }

  void logPlacement(const ui::Monitor& m, const ui::WindowPlacement& at) {
    model_->ctx.log(common::Sprintf(
        "OK: window %dx%d at %d,%d, frame scale %d/%d (work area %dx%d at %d,%d, %d dpi)",
        at.scale.width(), at.scale.height(), at.x, at.y, at.scale.units,
        ui::FrameScale::kIdentity, m.workArea.w, m.workArea.h, m.workArea.x, m.workArea.y,
        m.dpi));
  }

  // The monitor's density changed under the window (moved onto another
  // monitor, or the player changed the scale): the window is placed for it
  // where Windows suggests, inside that monitor's work area.
  void dpiChanged(HWND h, int64_t dpi, const RECT& suggested) {
    ui::Monitor m = monitorInfo(MonitorFromRect(&suggested, MONITOR_DEFAULTTONEAREST), dpi);
    ui::WindowPlacement at = ui::placeWindow(m);
    const ui::rect area = m.workArea.w > 0 ? m.workArea : m.screen;
    at.x = std::clamp<int64_t>(suggested.left, area.x,
                               std::max(area.x, area.x + area.w - at.scale.width()));
    at.y = std::clamp<int64_t>(suggested.top, area.y,
                               std::max(area.y, area.y + area.h - at.scale.height()));
    move(h, at);
    logPlacement(m, at);
    InvalidateRect(h, nullptr, FALSE);
  }

  // The frame's coordinate of a mouse message's client position.
  int64_t frameX(LPARAM lp) const { return scale_.toFrame(lowX(lp)); }
  int64_t frameY(LPARAM lp) const { return scale_.toFrame(highY(lp)); }

  static LRESULT CALLBACK wndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Win32Window* self = self_;
    if (self == nullptr || self->model_ == nullptr) return DefWindowProcW(h, msg, wp, lp);
    ui::WindowModel& m = *self->model_;
    switch (msg) {
      case WM_DESTROY:
        m.ctx.state.quitting.store(1);
        PostQuitMessage(0);
        return 0;
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        paintFrame(dc, ui::paintInput(m, self->background_), self->scale_);
        EndPaint(h, &ps);
        return 0;
      }
      case WM_CLOSE:
        m.ctx.state.quitting.store(1);
        DestroyWindow(h);
        return 0;
      case WM_ERASEBKGND:
        return 1;  // the paint covers every pixel
      case WM_MOUSEMOVE:
        ui::onMouseMove(m, self->frameX(lp), self->frameY(lp));
        return 0;
      case WM_LBUTTONDOWN:
        if (!ui::startsDrag(self->frameX(lp), self->frameY(lp)))
          return DefWindowProcW(h, msg, wp, lp);
        ReleaseCapture();
        SendMessageW(h, WM_NCLBUTTONDOWN, HTCAPTION, 0);
        return 0;
      case WM_LBUTTONUP:
        ui::handleClick(m, self->frameX(lp), self->frameY(lp));
        return 0;
      case WM_DPICHANGED:
        self->dpiChanged(h, HIWORD(wp), *reinterpret_cast<const RECT*>(lp));
        return 0;
      case kRepaintMessage:
        self->invalidate();
        return 0;
      default:
        return DefWindowProcW(h, msg, wp, lp);
    }
  }

  static inline Win32Window* self_ = nullptr;  // the one window of the process
  std::atomic<HWND> hwnd_{nullptr};
  ui::FrameScale scale_;  // the window thread's: the frame's size on the window
  ui::WindowModel* model_ = nullptr;
  const ui::Background* background_ = nullptr;
};

}  // namespace

std::unique_ptr<NativeWindow> NativeWindow::Make() {
  // Before the first window: Windows fixes a process's awareness then.
  declareDpiAware();
  return std::make_unique<Win32Window>();
}

}  // namespace launcher::platform
