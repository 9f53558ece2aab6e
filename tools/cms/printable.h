#pragma once
// Request text as the stand-in CMS shows it to people: on the operator's
// console (the request log) and as the keys of its request counters.

#include <cstddef>
#include <string>
#include <string_view>

namespace cms {

// text with each byte of a control character (C0, DEL, C1), of a
// bidirectional formatting character, of invalid UTF-8 and each backslash
// written as \xNN, so that nothing in it can drive a terminal or reorder what
// is read, and the text reads back unambiguously. Pieces are kept whole and
// stop before the result would pass max_bytes; a text cut short ends with
// "..." (at most max_bytes + 3 bytes in all).
std::string PrintableText(std::string_view text, size_t max_bytes);

}  // namespace cms
