#include "common/base/text.h"

#include <gtest/gtest.h>

namespace common {
namespace {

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
  EXPECT_EQ(StripUtf8Bom("\xEF\xBB\xBF{}"), "{}");
  EXPECT_EQ(StripUtf8Bom("\xEF\xBB"), "\xEF\xBB");
  EXPECT_EQ(UnicodeLower("ÁÉÍÓÚ Ñ ABC Ω Ж"), "áéíóú ñ abc ω ж");
  EXPECT_EQ(UnicodeUpper("áéíóú ñ abc ω ж ÿ ß 1"), "ÁÉÍÓÚ Ñ ABC Ω Ж Ÿ ß 1");
  EXPECT_EQ(UnicodeUpper("active\xff"), "ACTIVE\xff");
}

}  // namespace
}  // namespace common
