#include "common/base/format.h"

#include <gtest/gtest.h>

namespace common {
namespace {

TEST(FormatTest, VerbsPrintTheirValues) {
  struct Case {
    std::string got;
    std::string want;
  };
  const Case cases[] = {
      {Sprintf("API respondió HTTP %d", 404), "API respondió HTTP 404"},
      {Sprintf("%d/%d", int64_t{-5}, uint64_t{18446744073709551615u}), "-5/18446744073709551615"},
      {Sprintf("interactive=%t", true), "interactive=true"},
      {Sprintf("%s and %v", std::string("text"), 7), "text and 7"},
      {Sprintf("%q", "a \"b\"\n\x01ñ"), "\"a \\\"b\\\"\\n\\x01ñ\""},
      {Sprintf("%q", std::string("\xff")), "\"\\xff\""},
      {Sprintf("100%%"), "100%"},
      {Sprintf("missing %d"), "missing %!d(MISSING)"},
      {Sprintf("%v", Error("boom")), "boom"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(FormatTest, PercentWKeepsTheCause) {
  Error inner("unexpected end of input");
  Error outer = Errorf("JSON inválido: %w", inner);
  EXPECT_EQ(outer.message(), "JSON inválido: unexpected end of input");
  ASSERT_NE(outer.cause(), nullptr);
  EXPECT_EQ(outer.cause()->message(), "unexpected end of input");

  Error plain = Errorf("%v", inner);
  EXPECT_EQ(plain.cause(), nullptr) << "%v prints an error without wrapping it";
}

TEST(FormatTest, NotFoundIsSeenThroughTheChain) {
  Error os("open x: no such file", nullptr, std::make_error_code(std::errc::no_such_file_or_directory));
  EXPECT_TRUE(Errorf("reading config: %w", os).IsNotFound());
  EXPECT_FALSE(Errorf("reading config: %v", os).IsNotFound());
}

}  // namespace
}  // namespace common
