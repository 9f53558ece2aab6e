/*
 * Checks common::Sprintf and Errorf. The cases cover each verb's output, the cutting of outside
 * text in error messages at kErrorTextLimit, and how %w keeps a cause that message(), cause() and
 * IsNotFound see, while %v only prints it.
 */
#include "common/base/format.h"

#include <gtest/gtest.h>

namespace common {
namespace {

TEST(FormatTest, VerbsPrintTheirValues) {
  struct Case {
    std::string got;
    std::string want;
  };
  // The cases cover both ends of 64-bit printing, and %q escaping of quotes, a newline, a control
  // byte and an invalid byte while a valid ñ stays. A verb with no argument prints a marker.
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

// Outside text in an error message is cut to a readable length; the message
// of an error passed on is kept whole, its own parts having been cut.
TEST(FormatTest, ErrorsCutLongTexts) {
  // The kept text is kErrorTextLimit-1 'a's plus the whole two-byte ñ, then an ellipsis, so the
  // cut never splits ñ.
  const std::string long_text = std::string(kErrorTextLimit - 1, 'a') + "ñb" + std::string(100, 'c');
  const std::string cut = std::string(kErrorTextLimit - 1, 'a') + "ñ…";
  EXPECT_EQ(Errorf("ruta: %s", long_text).message(), "ruta: " + cut);
  EXPECT_EQ(Errorf("ruta: %v", long_text).message(), "ruta: " + cut);
  EXPECT_EQ(Errorf("ruta: %q", long_text).message(), "ruta: \"" + cut + "\"");
  // Text exactly at the limit is kept whole, with no ellipsis.
  EXPECT_EQ(Errorf("x: %s", std::string(kErrorTextLimit, 'a')).message(),
            "x: " + std::string(kErrorTextLimit, 'a'));
  Error inner = Errorf("ruta: %s", long_text);
  // Each wrapped message was already cut when it was built, so wrapping it again keeps it whole.
  EXPECT_EQ(Errorf("%w; %w", inner, inner).message(), "ruta: " + cut + "; ruta: " + cut);
  // Messages that are not errors are not cut.
  EXPECT_EQ(Sprintf("%s", long_text), long_text);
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
  // Only %w keeps the chain, so only it lets IsNotFound reach the inner error code.
  EXPECT_TRUE(Errorf("reading config: %w", os).IsNotFound());
  EXPECT_FALSE(Errorf("reading config: %v", os).IsNotFound());
}

}  // namespace
}  // namespace common
