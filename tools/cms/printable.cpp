/*
 * Escapes request text for printing by decoding one UTF-8 code point at a time. Invalid bytes and
 * the characters Escaped picks are written as \xNN for each byte, and all others are copied as
 * they are. The result is cut with "..." before a piece would take it past max_bytes.
 */
#include "printable.h"

#include "common/base/text.h"

namespace cms {
namespace {

// Characters shown by their bytes rather than as themselves.
bool Escaped(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == '\\' || cp == 0x061C ||
         cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
         (cp >= 0x2066 && cp <= 0x2069);
}

}  // namespace

std::string PrintableText(std::string_view text, size_t max_bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  std::string piece;
  size_t i = 0;
  while (i < text.size()) {
    size_t len = 0;
    char32_t cp = common::DecodeUtf8(text.substr(i), &len);
    piece.clear();
    if (cp == common::kInvalidCodePoint || Escaped(cp)) {
      for (size_t k = i; k < i + len; ++k) {
        const auto b = static_cast<unsigned char>(text[k]);
        piece += "\\x";
        piece += kHex[b >> 4];
        piece += kHex[b & 15];
      }
    } else {
      piece.assign(text.substr(i, len));
    }
    // Pieces stay whole: with max_bytes 5, "abc" followed by a control byte gives "abc...", since
    // its 4-byte \xNN piece would bring the length to 7.
    if (out.size() + piece.size() > max_bytes) return out + "...";
    out += piece;
    i += len;
  }
  return out;
}

}  // namespace cms
