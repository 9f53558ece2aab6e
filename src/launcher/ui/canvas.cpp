#include "launcher/ui/canvas.h"

#include <algorithm>
#include <vector>

#include "common/base/text.h"

namespace launcher::ui {
namespace {

constexpr std::string_view kEllipsis = "\u2026";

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

// Where each character of s starts, a combining mark belonging to the
// character before it; s.size() last.
std::vector<size_t> CharacterStarts(std::string_view s) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < s.size();) {
    size_t len = 0;
    const char32_t cp = common::DecodeUtf8(s.substr(i), &len);
    if (starts.empty() || cp == common::kInvalidCodePoint || !common::IsCombiningMark(cp)) {
      starts.push_back(i);
    }
    i += std::max<size_t>(len, 1);
  }
  starts.push_back(s.size());
  return starts;
}

// The first `bytes` bytes of s without the white space they end with, and
// "…".
std::string CutAt(std::string_view s, size_t bytes) {
  std::string_view kept = s.substr(0, bytes);
  // Only the end is trimmed: leading white space places the text as the
  // whole would be placed.
  const std::string_view trimmed = common::TrimSpace(kept);
  kept.remove_suffix(trimmed.empty() ? kept.size()
                                     : static_cast<size_t>(kept.end() - trimmed.end()));
  std::string out(kept);
  if (!out.ends_with(kEllipsis)) out += kEllipsis;
  return out;
}

}  // namespace

std::string Canvas::drawable(std::string_view s, rect r, Font f, TextFormat format) const {
  const bool wrap = format == TextFormat::kWrap;
  const common::LineBreaks breaks =
      wrap ? common::LineBreaks::kLineFeed : common::LineBreaks::kSpace;
  return common::DrawableText(s, MaxCharacters(r, f, wrap), breaks);
}

void Canvas::text(std::string_view s, rect r, Font f, Color c, TextFormat format) {
  // A text from outside may be megabytes long or stack thousands of marks on
  // one character, which the text shapers take seconds over (Pango aborts);
  // only what the rectangle can show goes to the platform, on both canvases.
  std::string shown = drawable(s, r, f, format);
  if (shown.empty()) return;
  if (!textFits(shown, r, f, format)) {
    // The longest start that fits with its ellipsis: a start is never wider
    // than a longer one, so a binary search over the characters finds it.
    const std::vector<size_t> starts = CharacterStarts(shown);
    // Characters kept: lo fits (or is none), hi + 1 does not.
    size_t lo = 0, hi = starts.size() - 2;
    while (lo < hi) {
      const size_t mid = lo + (hi - lo + 1) / 2;
      if (textFits(CutAt(shown, starts[mid]), r, f, format)) {
        lo = mid;
      } else {
        hi = mid - 1;
      }
    }
    shown = CutAt(shown, starts[lo]);
  }
  drawText(shown, r, f, c, format);
}

bool Canvas::fits(std::string_view s, rect r, Font f, TextFormat format) {
  const std::string shown = drawable(s, r, f, format);
  // DrawableText's own cut, for a text far longer than r, is a cut too.
  const std::string_view whole = common::TrimSpace(s);
  if (shown.ends_with(kEllipsis) && !whole.ends_with(kEllipsis)) return false;
  return shown.empty() || textFits(shown, r, f, format);
}

}  // namespace launcher::ui
