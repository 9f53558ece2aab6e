// The Win32 window: class, centred popup, message loop and wndProc. Every
// message is translated into a call of the window logic; nothing here
// decides what a click does.

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "launcher/platform/gdi_canvas_win32.h"
#include "launcher/platform/native_window.h"
#include "launcher/platform/text_win32.h"
#include "launcher/ui/hit_regions.h"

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

  void create(ui::WindowModel& model, const ui::Background& background) override {
    model_ = &model;
    background_ = &background;
    HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &Win32Window::wndProc;
    wc.hInstance = module;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kClassName;
    if (RegisterClassExW(&wc) == 0) fatal("RegisterClassExW");
    ui::WindowOrigin at = ui::windowOrigin(screenSize());
    self_ = this;
    HWND h = CreateWindowExW(0, kClassName, kTitle, WS_POPUP | WS_VISIBLE, static_cast<int>(at.x),
                             static_cast<int>(at.y), static_cast<int>(ui::kWindowWidth),
                             static_cast<int>(ui::kWindowHeight), nullptr, nullptr, module,
                             nullptr);
    if (h == nullptr) fatal("CreateWindowExW");
    hwnd_.store(h);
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
        paintFrame(dc, ui::paintInput(m, self->background_));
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
        ui::onMouseMove(m, lowX(lp), highY(lp));
        return 0;
      case WM_LBUTTONDOWN:
        if (!ui::startsDrag(lowX(lp), highY(lp))) return DefWindowProcW(h, msg, wp, lp);
        ReleaseCapture();
        SendMessageW(h, WM_NCLBUTTONDOWN, HTCAPTION, 0);
        return 0;
      case WM_LBUTTONUP:
        ui::handleClick(m, lowX(lp), highY(lp));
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
  ui::WindowModel* model_ = nullptr;
  const ui::Background* background_ = nullptr;
};

}  // namespace

std::unique_ptr<NativeWindow> NativeWindow::Make() { return std::make_unique<Win32Window>(); }

}  // namespace launcher::platform
