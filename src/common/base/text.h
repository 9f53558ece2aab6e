#pragma once
// UTF-8 text helpers shared by the whole system.

#include <string>
#include <string_view>

namespace common {

inline constexpr char32_t kInvalidCodePoint = 0xFFFFFFFF;

// Decodes the code point at the start of text; *length receives the number of
// bytes used. Returns kInvalidCodePoint (length 1) for a malformed, overlong or
// surrogate sequence, and for empty text (length 0).
char32_t DecodeUtf8(std::string_view text, size_t* length);

// True for the Unicode White_Space characters.
bool IsUnicodeSpace(char32_t cp);

// text without leading and trailing Unicode white space.
std::string_view TrimSpace(std::string_view text);

// ASCII-only lower-casing; other bytes are kept as they are.
std::string AsciiLower(std::string_view text);

// Lower-cases ASCII and the cased letters of the Latin, Greek and Cyrillic
// blocks; other code points and invalid bytes are kept as they are.
std::string UnicodeLower(std::string_view text);

// Upper-cases the same letters UnicodeLower lower-cases.
std::string UnicodeUpper(std::string_view text);

// Case-insensitive comparison folding ASCII letters only.
bool EqualFoldAscii(std::string_view a, std::string_view b);

// text with every byte that is not part of valid UTF-8 written as \xNN.
std::string EscapeInvalidUtf8(std::string_view text);

// Drops a leading UTF-8 byte-order mark (EF BB BF), if present.
std::string_view StripUtf8Bom(std::string_view text);

// True for a code point that attaches to the character before it: a combining
// mark (general categories Mn, Mc, Me), ZWNJ, ZWJ, a half-width kana sound
// mark, an emoji skin-tone modifier or a tag character.
bool IsCombiningMark(char32_t cp);

// The most combining marks kept on one character. Unicode's stream-safe text
// format breaks longer runs at the same length; no writing needs more.
inline constexpr size_t kMaxCombiningRun = 30;

// What DrawableText does with line breaks (LF, CR, CR LF, VT, FF, NEL, U+2028,
// U+2029).
enum class LineBreaks {
  kSpace,     // each becomes one space: a text drawn on one line
  kLineFeed,  // each becomes one LF: a wrapped text
};

// The part of text a canvas draws: its first max_chars characters, a combining
// mark counting as half of one (it adds no width, but costs a shaper more
// than a letter), followed by "…" when there are more; the marks after the
// kMaxCombiningRun-th of a run dropped, bytes that are not UTF-8 as U+FFFD,
// line breaks as breaks says and the other control characters (tab, the C0
// and C1 controls, DEL) as one space each. It reads at most a bounded prefix
// of text (proportional to max_chars), so its cost does not grow with text's
// length.
// Empty when that part is only white space or holds a NUL character, which
// the Windows text functions would take as the end of the text.
std::string DrawableText(std::string_view text, size_t max_chars, LineBreaks breaks);

// text on one line with every character kept as it is but these: CR, LF and
// tab as \r, \n, \t; the other C0 controls and DEL as \xNN; the C1 controls
// and U+2028, U+2029 as \uNNNN; bytes that are not UTF-8 as \xNN. Backslashes
// stay single, so ordinary text and Windows paths read unchanged. Writes at
// most max_bytes bytes, never half a character or an escape; *used receives
// how many bytes of text they stand for (text.size() when all of it).
std::string EscapeControls(std::string_view text, size_t max_bytes, size_t* used);

}  // namespace common
