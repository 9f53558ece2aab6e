/*
 * Checks launcher version handling: parseNumericVersion reads two to four dot-separated decimal
 * groups that fit int64, after trimming and one optional v or V, and CompareLauncherVersions
 * compares numerically when both sides parse, treating missing groups as zero, and otherwise
 * compares lower-cased trimmed text.
 */
#include "common/base/version.h"

#include <gtest/gtest.h>

namespace common {
namespace {

TEST(CompareLauncherVersionsTest, NumericAndTextualRules) {
  struct Case {
    const char* left;
    const char* right;
    int want;
  };
  const Case cases[] = {
      {"1.3.1", "1.3.1", 0},
      {"1.3.1", "v1.3.1", 0},
      {"1.3.1", " V1.3.1 ", 0},
      {"1.3.1", "\u00a01.3.1\t", 0},
      {"1.3.1", "1.3.1.0", 0},
      {"1.3", "1.3.0", 0},
      {"1.10.0", "1.9.9", 1},
      {"01.3.1", "1.3.1", 0},
      {"1.3.1", "1.3.2", -1},
      {"2.0", "1.99.99.99", 1},
      // Not versions: compared as lower-cased, trimmed text.
      {"1.3.1", "2", -1},
      {"1.3.1", "10", -1},
      {"1.2.3.4.5", "1.2.3.4.4", 1},
      {"2.0-beta", "1.3.1", 1},
      {"", "1.3.1", -1},
      {"", "", 0},
      {"1.2.3", "1.2.3-RC", -1},
      {"vv1.2", "vv1.2", 0},
      // Twenty nines do not fit in 64 bits: text, where "1.9" sorts after "1.3".
      {"1.99999999999999999999", "1.3", 1},
      {"1.99999999999999999999", "2.0", -1},
      {"1.2", "1..2", 1},
      {"ÁBC", "ábc", 0},
  };
  // Each pair is checked both ways, so the result must flip sign when the sides swap. Text
  // example: 1.3.1 against 10 matches 1, then . meets 0 and . sorts first, giving -1.
  for (const auto& c : cases) {
    EXPECT_EQ(CompareLauncherVersions(c.left, c.right), c.want) << c.left << " vs " << c.right;
    EXPECT_EQ(CompareLauncherVersions(c.right, c.left), -c.want) << c.right << " vs " << c.left;
  }
}

TEST(ParseNumericVersionTest, AcceptsTwoToFourGroups) {
  struct Case {
    const char* text;
    std::optional<std::vector<int64_t>> want;
  };
  const Case cases[] = {
      {"1.3.1", std::vector<int64_t>{1, 3, 1}},
      {" v2.0 ", std::vector<int64_t>{2, 0}},
      {"V1.2.3.4", std::vector<int64_t>{1, 2, 3, 4}},
      {"9223372036854775807.1", std::vector<int64_t>{9223372036854775807, 1}},
      {"9223372036854775808.1", std::nullopt},
      {"2", std::nullopt},
      {"1.2.3.4.5", std::nullopt},
      {"vV1.2", std::nullopt},
      {"1.2.", std::nullopt},
      {"1.-2", std::nullopt},
      {"1.2a", std::nullopt},
      {"١.٢", std::nullopt},
  };
  // vV1.2 fails because only one prefix letter is removed, and Arabic-Indic digits are not decimal
  // groups.
  for (const auto& c : cases) EXPECT_EQ(parseNumericVersion(c.text), c.want) << c.text;
}

TEST(LauncherVersionTest, UserAgentCarriesTheVersion) {
  EXPECT_EQ(LauncherVersion, "1.3.1");
  EXPECT_EQ(LauncherUserAgent(), "Brightfold-Native-Launcher/1.3.1");
}

}  // namespace
}  // namespace common
