#include "launcher/ui/canvas.h"

#include "common/base/text.h"

namespace launcher::ui {

void Canvas::text(std::string_view s, rect r, Font f, Color c, TextFormat format) {
  if (common::TrimSpace(s).empty() || s.find('\0') != std::string_view::npos) return;
  drawText(s, r, f, c, format);
}

}  // namespace launcher::ui
