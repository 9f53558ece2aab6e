#pragma once
// The composite elements of the settings overlay and the text helpers of the
// panels, all drawn through a Canvas.

#include <cstdint>
#include <string>
#include <string_view>

#include "launcher/ui/canvas.h"
#include "launcher/ui/hit_regions.h"

namespace launcher::ui {

// A dark field.
void subpanel(Canvas& c, rect r);
// The push button on region id; hovered when hover is id.
void button(Canvas& c, Region id, std::string_view label, bool primary, Region hover);
// One choice of a pair.
void toggle(Canvas& c, rect r, std::string_view label, bool selected);
// A check box with its label to the right.
void check(Canvas& c, rect r, std::string_view label, bool ticked);

// text trimmed of white space; when longer than n code points, its first n - 1
// followed by "…". Invalid UTF-8 bytes count as one character each and come
// out as U+FFFD.
std::string clip(std::string_view text, size_t n);

// The first 10 bytes (the date of an ISO 8601 date-time), or the whole text.
std::string shortDate(std::string_view date);

// n in decimal, from five digits on grouped in threes by a space, as Spanish
// writes large numbers: "1234", "13 690", "1 000 000".
std::string groupedCount(int64_t n);

// f, or the first of its smaller steps (about a tenth smaller each, down to
// 10 pixels) at which c draws s whole in r; the smallest when none does. A
// number is never cut: it gets smaller instead.
Font fittingFont(Canvas& c, std::string_view s, rect r, Font f, TextFormat format);

}  // namespace launcher::ui
