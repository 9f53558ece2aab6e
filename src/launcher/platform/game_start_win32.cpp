// The game and links through the Windows shell, owned by the launcher window.

#include <windows.h>
#include <shellapi.h>

#include "launcher/platform/native_window.h"
#include "launcher/platform/text_win32.h"

namespace launcher::platform {

std::optional<int64_t> startGameProcess(const ui::GameStart& game, void* owner,
                                        const ui::LogFn& /*log*/) {
  auto file = u16(game.path);
  auto params = u16(game.arguments);
  auto dir = u16(game.workingDirectory);
  if (!file || !params || !dir) return static_cast<int64_t>(ERROR_INVALID_PARAMETER);
  HINSTANCE r = ShellExecuteW(static_cast<HWND>(owner), game.runAsAdmin ? L"runas" : L"open",
                              file->c_str(), params->c_str(), dir->c_str(), SW_SHOW);
  auto code = reinterpret_cast<INT_PTR>(r);
  if (code <= 32) return static_cast<int64_t>(code);
  return std::nullopt;
}

void openWithDesktop(std::string_view url, void* owner) {
  auto file = u16(url);
  if (!file) return;
  ShellExecuteW(static_cast<HWND>(owner), L"open", file->c_str(), nullptr, nullptr, SW_SHOW);
}

}  // namespace launcher::platform
