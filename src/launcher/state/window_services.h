#pragma once
// What the background tasks may ask of the window: a repaint, a message box
// on their own task, and the end of the process for the self-update
// hand-over. The Win32 and GTK windows implement it; tests use a recording
// fake. Every method may be called from any thread.

#include <string_view>

namespace launcher {

// Message-box icons, with the values of the Windows message-box styles.
enum class BoxIcon : unsigned { kError = 16, kWarning = 48, kInformation = 64 };

class WindowServices {
 public:
  virtual ~WindowServices() = default;
  // Marks the whole window for repainting without erasing it.
  virtual void invalidate() = 0;
  // Posts the repaint message (0x8001); the window answers with invalidate.
  virtual void postRepaint() = 0;
  // A modal box owned by the window; returns when the user closes it. Blocks
  // only the calling task: the window goes on painting.
  virtual void box(std::string_view text, std::string_view caption, BoxIcon icon) = 0;
  // Ends the process at once with code, running no static destructors.
  virtual void exitProcess(int code) = 0;
};

}  // namespace launcher
