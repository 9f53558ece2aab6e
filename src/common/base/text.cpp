/*
 * UTF-8 helpers built around DecodeUtf8. Most scanning functions here call it on the rest of the
 * text and advance by the length it reports, so a byte that is not valid UTF-8 is a one-byte step.
 * TrailingSpace instead steps backwards and decodes each candidate code point. Trimming, case
 * mapping and escaping all read code points this way. DrawableText and EscapeControls add a
 * character or byte budget and stop at the first piece that would exceed it. The case mappings
 * cover only fixed ranges, using arithmetic offsets.
 */
#include "common/base/text.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace common {

char32_t DecodeUtf8(std::string_view text, size_t* length) {
  *length = text.empty() ? 0 : 1;
  if (text.empty()) return kInvalidCodePoint;
  auto b = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char c0 = b(0);
  if (c0 < 0x80) return c0;
  size_t n;
  char32_t cp;
  char32_t min;
  // The lead byte picks the sequence length, its payload bits and the smallest value that length
  // may encode. For example, 0xC3 gives n=2, cp=3, min=0x80. Continuation bytes and leads of 0xF8
  // and above fall to the else branch.
  if ((c0 & 0xE0) == 0xC0) {
    n = 2, cp = c0 & 0x1F, min = 0x80;
  } else if ((c0 & 0xF0) == 0xE0) {
    n = 3, cp = c0 & 0x0F, min = 0x800;
  } else if ((c0 & 0xF8) == 0xF0) {
    n = 4, cp = c0 & 0x07, min = 0x10000;
  } else {
    return kInvalidCodePoint;
  }
  // A sequence cut short by the end of text is invalid, even if the bytes present are well formed.
  if (text.size() < n) return kInvalidCodePoint;
  for (size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return kInvalidCodePoint;
    // For example, C3 A9 gives (3 << 6) | 0x29 = 0xE9.
    cp = (cp << 6) | (b(i) & 0x3F);
  }
  // This rejects overlong forms (C0 80 decodes to 0, below 0x80), values past U+10FFFF and UTF-16
  // surrogates.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kInvalidCodePoint;
  *length = n;
  return cp;
}

bool IsUnicodeSpace(char32_t cp) {
  switch (cp) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

namespace {

// Length of the white space at the start of text.
size_t LeadingSpace(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    size_t len = 0;
    char32_t cp = DecodeUtf8(text.substr(i), &len);
    // Trimming stops at the first invalid byte as well, so malformed bytes are never trimmed away.
    if (cp == kInvalidCodePoint || !IsUnicodeSpace(cp)) break;
    i += len;
  }
  return i;
}

// Length of the white space at the end of text.
size_t TrailingSpace(std::string_view text) {
  size_t end = text.size();
  while (end > 0) {
    // Step back to the first byte of the last code point (at most 4 bytes).
    size_t start = end - 1;
    // The loop walks back over at most three continuation bytes, so the candidate is never longer
    // than a UTF-8 sequence can be.
    while (start > 0 && end - start < 4 &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
      --start;
    }
    size_t len = 0;
    char32_t cp = DecodeUtf8(text.substr(start, end - start), &len);
    // The sequence must end exactly at end. In "a\x80", start backs up to 'a', which decodes with
    // length 1 rather than 2, so trimming stops there.
    if (cp == kInvalidCodePoint || len != end - start || !IsUnicodeSpace(cp)) break;
    end = start;
  }
  return text.size() - end;
}

}  // namespace

std::string_view TrimSpace(std::string_view text) {
  // The prefix is removed first, so TrailingSpace sees only the remainder. All-space text is
  // already empty at that point.
  text.remove_prefix(LeadingSpace(text));
  text.remove_suffix(TrailingSpace(text));
  return text;
}

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Bytes of 0x80 and above are never in range, so multi-byte UTF-8 passes through untouched.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

namespace {

char32_t LowerCodePoint(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c < 0x80) return c;
  // The capitals 0xC0 through 0xDE sit 32 below their lower-case forms; 0xD7 is excluded.
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
  // Here capitals are even and lower-case letters odd, for example 0x100 becomes 0x101.
  if (c >= 0x100 && c <= 0x137 && c % 2 == 0) return c + 1;
  if (c == 0x130) return 'i';
  // In this stretch the parity flips: capitals are odd and lower-case letters even.
  if (c >= 0x139 && c <= 0x148 && c % 2 == 1) return c + 1;
  if (c >= 0x14A && c <= 0x177 && c % 2 == 0) return c + 1;
  // Its lower-case form, 0xFF, lies outside the block.
  if (c == 0x178) return 0xFF;
  if (c >= 0x179 && c <= 0x17E && c % 2 == 1) return c + 1;
  // Greek capitals are 32 below their lower-case forms; 0x3A2 is excluded.
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
  // Cyrillic 0x400 through 0x40F maps 80 up, to 0x450 through 0x45F.
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  return c;
}

// The inverse mapping of LowerCodePoint over the same blocks.
char32_t UpperCodePoint(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c < 0x80) return c;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  // This undoes LowerCodePoint's mapping of 0x178.
  if (c == 0xFF) return 0x178;
  // 0x131 is odd but is left as it is rather than stepped down to 0x130.
  if (c >= 0x101 && c <= 0x137 && c % 2 == 1 && c != 0x131) return c - 1;
  if (c >= 0x13A && c <= 0x148 && c % 2 == 0) return c - 1;
  if (c >= 0x14B && c <= 0x177 && c % 2 == 1) return c - 1;
  if (c >= 0x17A && c <= 0x17E && c % 2 == 0) return c - 1;
  if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) return c - 32;
  if (c >= 0x430 && c <= 0x44F) return c - 32;
  if (c >= 0x450 && c <= 0x45F) return c - 80;
  return c;
}

// The caller must pass a valid scalar value, which holds here because only decoded code points and
// their mappings arrive. For example, 0xE9 is written as C3 A9.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Invalid bytes are copied one at a time, so malformed input keeps its bytes. Each valid code
// point is decoded, mapped and re-encoded.
std::string MapCodePoints(std::string_view text, char32_t (*map)(char32_t)) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    size_t len = 0;
    char32_t cp = DecodeUtf8(text.substr(i), &len);
    if (cp == kInvalidCodePoint) {
      out += text[i];
      ++i;
      continue;
    }
    AppendUtf8(out, map(cp));
    i += len;
  }
  return out;
}

}  // namespace

std::string UnicodeLower(std::string_view text) { return MapCodePoints(text, LowerCodePoint); }

std::string UnicodeUpper(std::string_view text) { return MapCodePoints(text, UpperCodePoint); }

// Bytes of 0x80 and above must match exactly.
bool EqualFoldAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string_view StripUtf8Bom(std::string_view text) {
  // Only a mark at the very start is removed; one later in the text is kept.
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return text;
}

}  // namespace common

namespace common {

// Each invalid byte is escaped on its own. A two-byte lead followed by ASCII becomes "\xc3"
// followed by that ASCII, and a valid sequence is copied byte for byte.
std::string EscapeInvalidUtf8(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    size_t len = 0;
    if (DecodeUtf8(text.substr(i), &len) == kInvalidCodePoint) {
      const auto b = static_cast<unsigned char>(text[i]);
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
      i += 1;
      continue;
    }
    out.append(text.substr(i, len));
    i += len;
  }
  return out;
}

}  // namespace common

namespace common {
namespace {

bool IsLineBreak(char32_t cp) {
  // The range 0x0A to 0x0D covers LF, VT, FF and CR.
  return (cp >= 0x0A && cp <= 0x0D) || cp == 0x85 || cp == 0x2028 || cp == 0x2029;
}

// The C0 and C1 controls and DEL.
bool IsControl(char32_t cp) { return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0); }

// Every character DrawableText keeps takes at most 4 bytes and carries at most
// kMaxCombiningRun marks of at most 4 bytes each: past this many bytes it can
// only meet marks it drops or characters beyond max_chars.
size_t DrawableScanLimit(size_t max_chars) {
  // (30 + 1) × 4 = 124 bytes per kept character.
  constexpr size_t kPerChar = (kMaxCombiningRun + 1) * 4;
  // This guard keeps (max_chars + 1) × kPerChar from overflowing; such a limit means no limit.
  if (max_chars >= std::numeric_limits<size_t>::max() / kPerChar - 1) {
    return std::numeric_limits<size_t>::max();
  }
  // For example, max_chars 10 gives 11 × 124 = 1364 bytes.
  return (max_chars + 1) * kPerChar;
}

}  // namespace

std::string DrawableText(std::string_view text, size_t max_chars, LineBreaks breaks) {
  const size_t scan_limit = DrawableScanLimit(max_chars);
  const char line_break = breaks == LineBreaks::kSpace ? ' ' : '\n';
  // Counted in halves: a character takes two, a kept mark one.
  const size_t budget = max_chars > std::numeric_limits<size_t>::max() / 2
                            ? std::numeric_limits<size_t>::max()
                            : 2 * max_chars;
  std::string out;
  size_t used = 0;
  size_t run = 0;  // combining marks since the last other character
  bool visible = false, cut = false;
  size_t i = 0;
  while (i < text.size()) {
    // Text past the scan limit counts as more text, so the output ends with the ellipsis.
    if (i >= scan_limit) {
      cut = true;
      break;
    }
    size_t len = 0;
    const char32_t cp = DecodeUtf8(text.substr(i), &len);
    const bool mark = cp != kInvalidCodePoint && IsCombiningMark(cp);
    // Marks past the run's limit are dropped rather than broken up with
    // U+034F as the stream-safe format does: that joiner is itself a mark, so
    // a shaper would still see one endless cluster.
    if (mark && run >= kMaxCombiningRun) {
      // A dropped mark costs nothing from the budget and does not reset run.
      i += len;
      continue;
    }
    // For example, with max_chars 3 the budget is 6. After three letters, a fourth letter needs 2
    // and a mark needs 1, so either one cuts.
    if (budget - used < (mark ? 1u : 2u)) {
      cut = true;
      break;
    }
    if (mark) {
      out.append(text.substr(i, len));
      visible = true;
      ++used;
      ++run;
      i += len;
      continue;
    }
    // Every non-mark costs a whole character: an invalid byte, a line break and a control alike.
    used += 2;
    run = 0;
    // A NUL anywhere in the scanned part empties the whole result, not just the rest.
    if (cp == 0) return {};
    if (cp == kInvalidCodePoint) {
      out += "\uFFFD";
      visible = true;
    } else if (IsLineBreak(cp)) {
      out += line_break;
      // For CR LF, len grows to 2 so that the LF is consumed with the CR and only one break is
      // written.
      if (cp == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++len;  // CR LF is one break
    } else if (IsControl(cp)) {
      // No font has a glyph for it: GDI would draw a box, Pango a tab stop.
      out += ' ';
    } else {
      out.append(text.substr(i, len));
      // White space alone does not make the output visible, and line breaks and controls never do.
      visible = visible || !IsUnicodeSpace(cp);
    }
    i += len;
  }
  // Text that is only white space returns empty even when it was cut.
  if (!visible) return {};
  // The ellipsis comes after the budget, so the result holds one character more than max_chars.
  if (cut) out += "\u2026";
  return out;
}

std::string EscapeControls(std::string_view text, size_t max_bytes, size_t* used) {
  std::string out;
  out.reserve(std::min(text.size(), max_bytes));
  size_t i = 0;
  while (i < text.size()) {
    size_t len = 0;
    const char32_t cp = DecodeUtf8(text.substr(i), &len);
    char buf[16];
    std::string_view piece;
    if (cp == kInvalidCodePoint) {
      // An invalid byte is escaped by its own value, and i then advances by 1.
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(text[i]));
      piece = buf;
    } else if (cp == '\r') {
      piece = "\\r";
    } else if (cp == '\n') {
      piece = "\\n";
    } else if (cp == '\t') {
      piece = "\\t";
    } else if (cp < 0x20 || cp == 0x7F) {
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(cp));
      piece = buf;
    } else if ((cp >= 0x80 && cp < 0xA0) || cp == 0x2028 || cp == 0x2029) {
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
      piece = buf;
    } else {
      piece = text.substr(i, len);
    }
    // Each piece is written whole or not at all. Output stops at the first piece that does not
    // fit, even if a later, shorter one would, and i then counts only the bytes written for.
    if (out.size() + piece.size() > max_bytes) break;
    out += piece;
    i += len;
  }
  *used = i;
  return out;
}

}  // namespace common
