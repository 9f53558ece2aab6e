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

}  // namespace common
