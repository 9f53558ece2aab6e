/*
 * Builds the overlay's controls from Canvas fills, borders and texts in palette colours, and
 * prepares panel text: clip bounds length in code points, groupedCount groups digits, and
 * fittingFont shrinks a font until Canvas::fits accepts it.
 */
#include "launcher/ui/primitives.h"

#include <algorithm>

#include "common/base/text.h"
#include "launcher/ui/palette.h"

namespace launcher::ui {

namespace pal = palette;

void subpanel(Canvas& c, rect r) {
  c.fill(r, pal::kFieldFill);
  c.border(r, pal::kFieldFrame);
}

void button(Canvas& c, Region id, std::string_view label, bool primary, Region hover) {
  const rect r = regionRect(id);
  const bool hovered = hover == id;
  if (primary) {
    c.fill(r, hovered ? pal::kPrimaryHoverFill : pal::kPrimaryFill);
    c.border(r, pal::kPrimaryFrame);
  } else {
    c.fill(r, hovered ? pal::kSecondaryHoverFill : pal::kSecondaryFill);
    c.border(r, pal::kSecondaryFrame);
  }
  c.text(label, r, font(kGeorgia, 18, 700), primary ? pal::kPrimaryLabel : pal::kSecondaryLabel,
         TextFormat::kCenter);
}

void toggle(Canvas& c, rect r, std::string_view label, bool selected) {
  c.fill(r, selected ? pal::kChoiceSelectedFill : pal::kChoiceFill);
  c.border(r, selected ? pal::kChoiceSelectedFrame : pal::kChoiceFrame);
  c.text(label, r, font(kSegoeUI, 13, 400), pal::kChoiceLabel, TextFormat::kCenter);
}

void check(Canvas& c, rect r, std::string_view label, bool ticked) {
  rect box{r.x, r.y + 6, 20, 20};
  c.fill(box, pal::kCheckFill);
  c.border(box, pal::kCheckFrame);
  if (ticked) {
    c.text("\u2713", box, font(kSegoeUISymbol, 15, 700), pal::kCheckMark, TextFormat::kCenter);
  }
  c.text(label, {r.x + 30, r.y, r.w - 30, r.h}, font(kSegoeUI, 13, 400), pal::kCheckLabel,
         TextFormat::kLeft);
}

std::string clip(std::string_view text, size_t n) {
  std::string_view s = common::TrimSpace(text);
  std::string out;  // with invalid bytes already replaced
  size_t count = 0;
  size_t cut = std::string::npos;  // where the first n - 1 characters end in out
  while (!s.empty()) {
    // An (n + 1)-th character: the rest is never read, however long.
    if (count == n) {
      // With n = 0 this branch runs before any character is read, so any nonblank text clips to ""
      // with no ellipsis.
      out.resize(n == 0 ? 0 : cut);
      if (n > 0) out += "\u2026";
      return out;
    }
    size_t len = 0;
    char32_t cp = common::DecodeUtf8(s, &len);
    // cut records where the n-th character begins, which is the end of the first n - 1: for n = 3
    // and "abcd", cut is 2, and at the fourth character "abc" becomes "ab…".
    if (count + 1 == n) cut = out.size();
    if (cp == common::kInvalidCodePoint) {
      out += "\uFFFD";
    } else {
      out.append(s.substr(0, len));
    }
    s.remove_prefix(len);
    ++count;
  }
  return out;
}

std::string shortDate(std::string_view date) { return std::string(date.substr(0, 10)); }

std::string groupedCount(int64_t n) {
  std::string digits = std::to_string(n);
  const size_t sign = digits.starts_with('-') ? 1 : 0;
  if (digits.size() - sign < 5) return digits;
  // Spaces go in every three digits from the right, stopping before the sign: "1000000" becomes
  // "1000 000" and then "1 000 000".
  for (size_t at = digits.size(); at > sign + 3;) {
    at -= 3;
    digits.insert(at, " ");
  }
  return digits;
}

Font fittingFont(Canvas& c, std::string_view s, rect r, Font f, TextFormat format) {
  constexpr int kSmallest = 10;
  while (f.height > kSmallest && !c.fits(s, r, f, format)) {
    // Each step is 9/10 truncated, as in 33, 29, 26, 23, and never below 10, which is returned
    // even when the text still does not fit.
    f.height = std::max(kSmallest, f.height * 9 / 10);
  }
  return f;
}

}  // namespace launcher::ui
