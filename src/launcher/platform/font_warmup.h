#pragma once
// The fonts of the window's first paint made ready on a thread of their own:
// the first frame painted off-screen there finds and loads the fonts it uses
// and shapes its texts while the window is being made.

#include <memory>

#include "launcher/ui/paint.h"

namespace launcher::platform {

class FontWarmup {
 public:
  virtual ~FontWarmup() = default;
  // Paints frame off-screen on the calling thread; frame.background may be
  // null.
  static std::unique_ptr<FontWarmup> Paint(const ui::PaintInput& frame);
  // On the window thread, before its first paint: lets it draw with what the
  // warm-up loaded. Pango keeps its fonts per thread (in the thread's font
  // map), so the Linux build hands the warm-up thread's over; GDI's are the
  // process's, and the Windows build has nothing to hand over.
  virtual void adopt() = 0;
};

}  // namespace launcher::platform
