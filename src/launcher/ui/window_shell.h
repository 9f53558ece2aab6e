#pragma once
// What the click actions ask of the window and the desktop beyond repaints
// and boxes: close, minimise, the screen's size, starting the game and
// handing an address to the desktop. The Win32 and GTK windows implement it;
// tests use a recording fake.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "launcher/state/game_watch.h"

namespace launcher::ui {

struct ScreenSize {
  int64_t width = 0;
  int64_t height = 0;
};

// The game as the configuration describes it, paths already resolved.
struct GameStart {
  std::string path;
  std::string arguments;  // one text, exactly as configured
  std::string workingDirectory;
  bool runAsAdmin = false;
};

// A started game to follow (null when the platform cannot tell when it
// ends), or the platform's error code.
using GameStartResult = std::expected<std::unique_ptr<RunningGame>, int64_t>;

class WindowShell {
 public:
  virtual ~WindowShell() = default;
  // Posts the close message: the window closes as by its close button.
  virtual void close() = 0;
  virtual void minimize() = 0;
  // The primary screen in pixels.
  virtual ScreenSize screenSize() = 0;
  // Starts the game without waiting for it.
  virtual GameStartResult startGame(const GameStart& game) = 0;
  // Hands an already vetted address to the desktop's default handler.
  virtual void openExternal(std::string_view url) = 0;
};

}  // namespace launcher::ui
