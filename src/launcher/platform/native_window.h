#pragma once
// The launcher's one window on this platform (Win32 or GTK 3). The object
// exists before the window does, so the launcher context can hold its
// services from the start; repaint requests before create() are dropped.
// The window only translates its events into the calls of ui/clicks.h.

#include <functional>
#include <memory>

#include "launcher/state/window_services.h"
#include "launcher/ui/background.h"
#include "launcher/ui/clicks.h"
#include "launcher/ui/window_model.h"
#include "launcher/ui/window_shell.h"

namespace launcher::platform {

class NativeWindow : public WindowServices, public ui::WindowShell {
 public:
  // Sets up the toolkit; no window yet. Null when the toolkit cannot start
  // (no display to open on Linux), the reason written to standard error.
  static std::unique_ptr<NativeWindow> Make();

  // Creates the window centred on the primary screen, then asks picture for
  // the background (the start-up's work on other threads ends there), shows
  // the window and paints it once. Aborts the process when the window cannot
  // be made. model and the picture must outlive the window.
  virtual void create(ui::WindowModel& model,
                      const std::function<const ui::Background&()>& picture) = 0;
  // Runs the message loop until the window is destroyed.
  virtual void runMessageLoop() = 0;
};

// Starts the game through the platform (the shell on Windows, a process on
// Linux): the process to follow, or the error code. owner is the window
// handle or null.
ui::GameStartResult startGameProcess(const ui::GameStart& game, void* owner,
                                     const ui::LogFn& log);

// Hands an address to the desktop's default handler; failures are silent.
void openWithDesktop(std::string_view url, void* owner);

}  // namespace launcher::platform
