// The reference of bench/startup_bench.sh --windows: the least a Win32
// program does to show a window like the launcher's: a popup of 1440x900
// centred on the primary screen, one colour painted on WM_PAINT.

#include <windows.h>

namespace {

LRESULT CALLBACK bareWndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      HBRUSH brush = CreateSolidBrush(RGB(0x12, 0x34, 0x56));
      FillRect(dc, &ps.rcPaint, brush);
      DeleteObject(brush);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(h, msg, wp, lp);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE module, HINSTANCE, PWSTR, int) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &bareWndProc;
  wc.hInstance = module;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = L"BareWindow";
  if (RegisterClassExW(&wc) == 0) return 1;
  const int x = (GetSystemMetrics(SM_CXSCREEN) - 1440) / 2;
  const int y = (GetSystemMetrics(SM_CYSCREEN) - 900) / 2;
  HWND h = CreateWindowExW(0, L"BareWindow", L"Bare Window", WS_POPUP | WS_VISIBLE, x < 0 ? 0 : x,
                           y < 0 ? 0 : y, 1440, 900, nullptr, nullptr, module, nullptr);
  if (h == nullptr) return 1;
  ShowWindow(h, SW_SHOW);
  UpdateWindow(h);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
