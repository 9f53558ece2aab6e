#include "launcher/ui/canvas.h"

#include <algorithm>

#include "common/base/text.h"

namespace launcher::ui {
namespace {

// How many characters r can show at most. No face the launcher draws with
// has a visible character narrower than a sixth of its height, so a line of w
// pixels holds at most 6w/h of them; the margin keeps the cut (and its
// ellipsis) outside the rectangle for the narrowest ordinary text. A wrapped
// text gets that for every line the rectangle's height could hold.
size_t MaxCharacters(rect r, Font f, bool wrap) {
  constexpr int64_t kMargin = 8;
  const int64_t h = std::max(f.height, 1);
  const int64_t w = std::clamp<int64_t>(r.w, 0, kWindowWidth);
  const int64_t perLine = 6 * w / h + kMargin;
  if (!wrap) return static_cast<size_t>(perLine);
  const int64_t lines = std::clamp<int64_t>(r.h, 0, kWindowHeight) / h + 1;
  return static_cast<size_t>(perLine * lines);
}

}  // namespace

void Canvas::text(std::string_view s, rect r, Font f, Color c, TextFormat format) {
  // A text from outside may be megabytes long or stack thousands of marks on
  // one character, which the text shapers take seconds over (Pango aborts);
  // only what the rectangle can show goes to the platform, on both canvases.
  const bool wrap = format == TextFormat::kWrap;
  const common::LineBreaks breaks = wrap ? common::LineBreaks::kLineFeed : common::LineBreaks::kSpace;
  std::string shown = common::DrawableText(s, MaxCharacters(r, f, wrap), breaks);
  if (shown.empty()) return;
  drawText(shown, r, f, c, format);
}

}  // namespace launcher::ui
