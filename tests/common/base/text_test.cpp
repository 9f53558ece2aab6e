/*
 * Checks the text helpers table by table: trimming of Unicode white space, stripping a byte-order
 * mark, case mapping, the combining-mark test, DrawableText, which bounds, repairs and re-breaks
 * text for drawing, and EscapeControls, which writes text as one escaped line within a byte
 * budget. Each test loops over its cases and streams the input or a case name as the failure
 * message.
 */
#include "common/base/text.h"

#include <gtest/gtest.h>

#include <string>

namespace common {
namespace {

using std::string_literals::operator""s;

// Only characters Unicode counts as white space are trimmed, from both ends: ASCII controls, NEL,
// the no-break, ideographic and other spaces and the line and paragraph separators go, while a
// zero-width space, a letter such as ñ and a lone invalid byte stay.
TEST(TrimSpaceTest, RemovesUnicodeWhiteSpaceOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"  a b  ", "a b"},
      {"\t\r\n\v\fx\u0085", "x"},
      {"\u00a0\u1680\u2000\u200a\u2028\u2029\u202f\u205f\u3000y\u3000", "y"},
      {"\u200bz\u200b", "\u200bz\u200b"},  // zero-width space is not white space
      {"ñ ", "ñ"},
      {" \xff ", "\xff"},
      {"   ", ""},
      {"", ""},
  };
  for (auto [in, want] : cases) EXPECT_EQ(TrimSpace(in), want) << in;
}

TEST(Utf8Test, BomAndLowerCase) {
  // A complete marker is removed; the next line shows that a prefix cut after two bytes is left as
  // it is.
  EXPECT_EQ(StripUtf8Bom("\xEF\xBB\xBF{}"), "{}");
  EXPECT_EQ(StripUtf8Bom("\xEF\xBB"), "\xEF\xBB");
  EXPECT_EQ(UnicodeLower("ÁÉÍÓÚ Ñ ABC Ω Ж"), "áéíóú ñ abc ω ж");
  // ß comes back unchanged rather than growing into two letters, ÿ maps to Ÿ, and digits pass
  // through.
  EXPECT_EQ(UnicodeUpper("áéíóú ñ abc ω ж ÿ ß 1"), "ÁÉÍÓÚ Ñ ABC Ω Ж Ÿ ß 1");
  // An invalid byte is copied untouched while the ASCII letters before it are still mapped.
  EXPECT_EQ(UnicodeUpper("active\xff"), "ACTIVE\xff");
}

// Each U+0301 is two bytes in UTF-8, so Marks(30) is 60 bytes and 30 marks.
std::string Marks(size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += "\u0301";
  return out;
}

// Besides the three mark categories, joiners, variation selectors, skin-tone modifiers and tag
// characters count as marks; precomposed letters, base consonants and punctuation do not.
TEST(IsCombiningMarkTest, MarksJoinersAndModifiersButNoLetters) {
  const std::pair<char32_t, bool> cases[] = {
      {U'\u0301', true},      // combining acute accent (Mn)
      {U'\u0903', true},      // Devanagari visarga (Mc)
      {U'\u20DD', true},      // enclosing circle (Me)
      {U'\u200D', true},      // zero-width joiner
      {U'\uFE0F', true},      // variation selector
      {U'\U0001F3FB', true},  // emoji skin tone
      {U'\U000E0041', true},  // tag letter
      {U'a', false},
      {U'\u00E9', false},     // é precomposed
      {U'\u0915', false},     // Devanagari KA
      {U'\u2026', false},
  };
  for (auto [cp, want] : cases) {
    // The code point is printed as a hex number so a failure names it.
    EXPECT_EQ(IsCombiningMark(cp), want) << std::hex << static_cast<uint32_t>(cp);
  }
}

// A mark counts half a character: four e-plus-accent pairs weigh 4 + 4 × 0.5 = 6, so a limit of 6
// keeps them all, while 5 keeps three pairs (4.5) and adds an ellipsis. Each run of marks, even
// one with no base, is cut to 30; a broken sequence gives one U+FFFD per bad byte; breaks become a
// space or a line feed by LineBreaks, CR LF counting once; other controls become spaces; a kept
// part that is all blank or holds a NUL gives the empty string.
TEST(DrawableTextTest, BoundsMarksBreaksAndBadBytes) {
  // 70000 two-byte marks after one Z make 140001 bytes in front of the two Z's that the
  // reading-stops case expects never to reach.
  const std::string z70k = "Z" + Marks(70000);
  const struct {
    const char* name;
    std::string in;
    size_t max_chars;
    LineBreaks breaks;
    std::string want;
  } cases[] = {
      {"ordinary text", "Temporada 4: ñandú", 40, LineBreaks::kSpace, "Temporada 4: ñandú"},
      {"exactly full", "abc", 3, LineBreaks::kSpace, "abc"},
      {"cut", "abcdef", 3, LineBreaks::kSpace, "abc…"},
      {"cut after a two-byte character", "ñañaña", 3, LineBreaks::kSpace, "ñañ…"},
      {"cut after a four-byte character", "\U0001D504\U0001D504x", 2, LineBreaks::kSpace,
       "\U0001D504\U0001D504…"},
      {"a mark counts half", "e\u0301e\u0301e\u0301e\u0301", 6, LineBreaks::kSpace,
       "e\u0301e\u0301e\u0301e\u0301"},
      {"a mark counts half, cut", "e\u0301e\u0301e\u0301e\u0301", 5, LineBreaks::kSpace,
       "e\u0301e\u0301e\u0301…"},
      {"a run capped at 30", "Z" + Marks(40) + "a", 100, LineBreaks::kSpace,
       "Z" + Marks(30) + "a"},
      {"each run capped", "a" + Marks(31) + "b" + Marks(35), 100, LineBreaks::kSpace,
       "a" + Marks(30) + "b" + Marks(30)},
      {"marks before any letter", Marks(45), 100, LineBreaks::kSpace, Marks(30)},
      // The dropped marks are not even read past a bound: the Z's that follow
      // are never reached.
      {"reading stops", z70k + "ZZ", 100, LineBreaks::kSpace, "Z" + Marks(30) + "…"},
      {"invalid byte", "a\xff" "b", 10, LineBreaks::kSpace, "a\uFFFDb"},
      {"overlong form", "\xC0\xAF", 10, LineBreaks::kSpace, "\uFFFD\uFFFD"},
      {"sequence cut short at the end", "ab\xC3", 10, LineBreaks::kSpace, "ab\uFFFD"},
      {"sequence cut short inside", "a\xE2\x82" "b", 10, LineBreaks::kSpace, "a\uFFFD\uFFFDb"},
      {"CR LF is one space", "pronto.\r\n23:00 UTC", 40, LineBreaks::kSpace,
       "pronto. 23:00 UTC"},
      {"every break on one line", "a\nb\rc\vd\fe\u0085f\u2028g\u2029h", 40,
       LineBreaks::kSpace, "a b c d e f g h"},
      {"every break wrapped", "a\r\nb\rc\vd\fe\u0085f\u2028g\u2029h\ni", 40,
       LineBreaks::kLineFeed, "a\nb\nc\nd\ne\nf\ng\nh\ni"},
      {"blank", " \r\n\u3000 ", 40, LineBreaks::kLineFeed, ""},
      {"blank before the cut", "   x", 2, LineBreaks::kSpace, ""},
      {"NUL", "a\0b"s, 40, LineBreaks::kSpace, ""},
      {"NUL past the cut", "ab\0"s, 2, LineBreaks::kSpace, "ab…"},
      // Control characters have no glyph: a tab drew as a box with GDI and as
      // a tab stop with Pango.
      {"tab and other controls", "a\tb\x01" "c\x1b" "d\x7f" "e\u0080" "f\u009f" "g", 40,
       LineBreaks::kSpace, "a b c d e f g"},
      {"controls in a wrapped text", "a\tb\nc\x08" "d", 40, LineBreaks::kLineFeed, "a b\nc d"},
      {"only controls", "\t\x01\x7f", 40, LineBreaks::kSpace, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DrawableText(c.in, c.max_chars, c.breaks), c.want) << c.name;
  }
}

// Controls, NEL, the line and paragraph separators and invalid bytes become escapes while other
// text is kept; used counts input bytes consumed, not output bytes. With a budget of 4, abc takes
// 3 and the 2-byte \n escape would need 5, so it stops at 3; with 2, ñ would need bytes 2 and 3,
// so only a is kept.
TEST(EscapeControlsTest, OneLineWithOrdinaryTextUnchanged) {
  const struct {
    std::string in;
    size_t max_bytes;
    std::string want;
    size_t used;
  } cases[] = {
      {"Versión 1.4 · ñandú ¿listo?", 100, "Versión 1.4 · ñandú ¿listo?", 32},
      {"C:\\Juegos\\Brightfold\\", 100, "C:\\Juegos\\Brightfold\\", 21},
      {"1.4\r\n2026-01-01T00:00:00Z PATCH OK", 100,
       "1.4\\r\\n2026-01-01T00:00:00Z PATCH OK", 34},
      {"\t\x01\x1b[2J\x7f"s, 100, "\\t\\x01\\x1b[2J\\x7f", 7},
      {"a\u0085b\u2028c\u2029", 100, "a\\u0085b\\u2028c\\u2029", 11},
      {"a\xff\xC3", 100, "a\\xff\\xc3", 3},
      {"NUL\0"s, 100, "NUL\\x00", 4},
      {"abc\ndef", 4, "abc", 3},  // never half an escape
      {"añb", 2, "a", 1},         // never half a character
      {"abc", 3, "abc", 3},
  };
  for (const auto& c : cases) {
    size_t used = 0;
    EXPECT_EQ(EscapeControls(c.in, c.max_bytes, &used), c.want) << c.in;
    // Used matches the input length when everything fits: the CR LF case consumes 34 bytes while
    // writing a longer escaped line.
    EXPECT_EQ(used, c.used) << c.in;
  }
}

}  // namespace
}  // namespace common
