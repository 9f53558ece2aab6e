/*
 * Checks splitShellWords against a table of texts and the words each must yield.
 */
#include "launcher/platform/shell_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace launcher::platform {
namespace {

TEST(SplitShellWords, QuotingRules) {
  struct Case {
    std::string text;
    std::vector<std::string> words;
  };
  // Single quotes keep every character; in double quotes a backslash drops before a quote but
  // stays before n; an empty '' still yields one word, while blank text yields none.
  const Case cases[] = {
      {"", {}},
      {"   ", {}},
      {"-a  -b\t-c", {"-a", "-b", "-c"}},
      {"\"two words\" 'single $x \\n'", {"two words", "single $x \\n"}},
      {"a\\ b \"q\\\"uote\" \"\\n\"", {"a b", "q\"uote", "\\n"}},
      {"pre\"mid dle\"post ''", {"premid dlepost", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(splitShellWords(c.text), c.words) << c.text;
}

}  // namespace
}  // namespace launcher::platform
