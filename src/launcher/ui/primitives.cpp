#include "launcher/ui/primitives.h"

#include "common/base/text.h"
#include "launcher/ui/hit_regions.h"

namespace launcher::ui {

void subpanel(Canvas& c, rect r) {
  c.fill(r, rgb(0x08, 0x18, 0x22));
  c.border(r, rgb(0x42, 0x57, 0x66));
}

void button(Canvas& c, rect r, std::string_view label, bool primary, Hover hover) {
  bool hovered = hitName(r.x + r.w / 2, r.y + r.h / 2, hover.settingsOpen) == hover.hoverName;
  if (primary) {
    c.fill(r, hovered ? rgb(0xD0, 0x9D, 0x3A) : rgb(0xAC, 0x7C, 0x2B));
    c.border(r, rgb(0xF1, 0xC6, 0x64));
  } else {
    c.fill(r, hovered ? rgb(0x0D, 0x2D, 0x40) : rgb(0x08, 0x1E, 0x2C));
    c.border(r, rgb(0xA9, 0x82, 0x3E));
  }
  c.text(label, r, font(kGeorgia, 18, 700),
         primary ? rgb(0x12, 0x10, 0x0C) : rgb(0xE1, 0xE9, 0xEF), TextFormat::kCenter);
}

void toggle(Canvas& c, rect r, std::string_view label, bool selected) {
  c.fill(r, selected ? rgb(0x0F, 0x3E, 0x5E) : rgb(0x09, 0x1B, 0x26));
  c.border(r, selected ? rgb(0x51, 0xB1, 0xE5) : rgb(0x49, 0x5E, 0x6E));
  c.text(label, r, font(kSegoeUI, 13, 400), rgb(0xE6, 0xEC, 0xF0), TextFormat::kCenter);
}

void check(Canvas& c, rect r, std::string_view label, bool ticked) {
  rect box{r.x, r.y + 6, 20, 20};
  c.fill(box, rgb(0x09, 0x20, 0x2D));
  c.border(box, rgb(0x61, 0x84, 0x99));
  if (ticked) {
    c.text("\u2713", box, font(kSegoeUISymbol, 15, 700), rgb(0x68, 0xBC, 0xEF),
           TextFormat::kCenter);
  }
  c.text(label, {r.x + 30, r.y, r.w - 30, r.h}, font(kSegoeUI, 13, 400), rgb(0xDA, 0xE3, 0xEA),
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
      out.resize(n == 0 ? 0 : cut);
      if (n > 0) out += "\u2026";
      return out;
    }
    size_t len = 0;
    char32_t cp = common::DecodeUtf8(s, &len);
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

}  // namespace launcher::ui
