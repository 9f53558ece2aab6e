// The game and links through the Windows shell, owned by the launcher window.

#include <windows.h>
#include <shellapi.h>

#include <memory>

#include "common/os/unique_handle_win32.h"
#include "launcher/platform/native_window.h"
#include "launcher/platform/text_win32.h"

namespace launcher::platform {
namespace {

// The game's process handle, which the shell hands over on request (the
// elevated one too, for "runas").
class ShellGame final : public RunningGame {
 public:
  explicit ShellGame(HANDLE process) : process_(process) {}
  bool running() override { return WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT; }

 private:
  common::os::KernelHandle process_;
};

}  // namespace

ui::GameStartResult startGameProcess(const ui::GameStart& game, void* owner,
                                     const ui::LogFn& /*log*/) {
  auto file = u16(game.path);
  auto params = u16(game.arguments);
  auto dir = u16(game.workingDirectory);
  if (!file || !params || !dir) return std::unexpected(int64_t{ERROR_INVALID_PARAMETER});
  SHELLEXECUTEINFOW run{};
  run.cbSize = sizeof run;
  // The process kept to follow the game; no error box of the shell's own:
  // the launcher tells the player in its box.
  run.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  run.hwnd = static_cast<HWND>(owner);
  run.lpVerb = game.runAsAdmin ? L"runas" : L"open";
  run.lpFile = file->c_str();
  run.lpParameters = params->c_str();
  run.lpDirectory = dir->c_str();
  run.nShow = SW_SHOW;
  if (!ShellExecuteExW(&run)) {
    const DWORD error = GetLastError();
    // The shell's own code where it gives one, as ShellExecuteW returns it.
    const auto code = reinterpret_cast<INT_PTR>(run.hInstApp);
    return std::unexpected(static_cast<int64_t>(code > 0 && code <= 32 ? code : error));
  }
  // No process when the shell handed the file to a program already running.
  if (run.hProcess == nullptr) return nullptr;
  return std::make_unique<ShellGame>(run.hProcess);
}

void openWithDesktop(std::string_view url, void* owner) {
  auto file = u16(url);
  if (!file) return;
  ShellExecuteW(static_cast<HWND>(owner), L"open", file->c_str(), nullptr, nullptr, SW_SHOW);
}

}  // namespace launcher::platform
