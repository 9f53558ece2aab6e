/*
 * Tests the game's display settings. A fixed resolution table is looked up by index or by best fit
 * to a screen. The game's "Key:value" option file is read leniently and written strictly, as four
 * lines with a ".bak" copy of the previous file. A small JSON preference holds one boolean. Reads
 * return the display or preference together with an optional error instead of failing, and a
 * missing file gives the defaults.
 */
#include "common/display/display.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "support/write_protect.h"

namespace common {
namespace {

using testing_support::ReadAll;
using testing_support::TempDir;

TEST(ResolutionTest, ByIndexAndBestForScreen) {
  // Indices 12 and 0 are outside the table, so lookup falls back to entry 11, the 1920 x 1080
  // entry.
  EXPECT_EQ(ResolutionByIndex(7).Label, "1440 x 900");
  EXPECT_EQ(ResolutionByIndex(12).Index, 11);
  EXPECT_EQ(ResolutionByIndex(0).Index, 11);

  struct Case {
    int64_t w, h;
    int want;
  };
  // The entry chosen has the largest area whose width and height both fit. For 1760 x 1050, 1680 x
  // 1050 = 1,764,000 beats 1760 x 990 = 1,742,400.
  const Case cases[] = {
      {1920, 1080, 11},  // exact match
      {1366, 768, 5},    // largest area that fits
      {1760, 1050, 9},   // 1680 x 1050 beats 1760 x 990, which fits too
      {1536, 864, 6},
      {2560, 1440, 11},
      {640, 480, 1},  // nothing fits: the first entry anyway
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BestResolutionForScreen(c.w, c.h).Index, c.want) << c.w << "x" << c.h;
  }
}

TEST(ReadGameDisplayTest, ReadsEveryLineFormAndAcceptsOnlyValidValues) {
  struct Case {
    const char* name;
    std::string content;
    GameDisplay want;
  };
  // Expected values are index, window mode, account, language. The defaults are 11, 0, "" and 0.
  const Case cases[] = {
      {"keys in any order, CR LF and a byte-order mark",
       "\xEF\xBB\xBFLanguage:2\r\nID:jugador\r\nWindowMode:1\r\nDevModeIndex:7\r\n",
       {7, 1, "jugador", 2}},
      {"LF line ends and blanks around", "  DevModeIndex: 3 \n\tWindowMode:1\nID:  a b  \n",
       {3, 1, "a b", 0}},
      {"out of range values are ignored", "DevModeIndex:12\nWindowMode:2\nLanguage:-1\n",
       {11, 0, "", 0}},
      {"a later line overrides", "DevModeIndex:7\nDevModeIndex:3\n", {3, 0, "", 0}},
      {"non-numeric values read as zero", "WindowMode:1\nWindowMode:abc\nLanguage:4\nLanguage:abc\n",
       {11, 0, "", 0}},
      {"a non-numeric index is ignored", "DevModeIndex:x\n", {11, 0, "", 0}},
      {"number too large for 64 bits saturates", "Language:99999999999999999999999\n",
       {11, 0, "", 9223372036854775807}},
      {"keys are case-sensitive", "devmodeindex:3\nwindowmode:1\n", {11, 0, "", 0}},
      {"other lines and an empty ID", "[section]\n\nID:\nfoo:bar\n", {11, 0, "", 0}},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case rewrites the same file, so no state carries over between cases.
    auto got = ReadGameDisplay(dir.Write("LauncherOption.if", c.content));
    EXPECT_FALSE(got.error.has_value());
    EXPECT_EQ(got.display, c.want);
  }
}

TEST(ReadGameDisplayTest, MissingFileGivesDefaultsUnreadableGivesError) {
  TempDir dir;
  auto missing = ReadGameDisplay(dir.File("LauncherOption.if"));
  EXPECT_FALSE(missing.error.has_value());
  EXPECT_EQ(missing.display, GameDisplay{});

  // A folder cannot be read as the file. This gives an error together with the default display.
  auto folder = ReadGameDisplay(dir.path());
  EXPECT_TRUE(folder.error.has_value());
  EXPECT_EQ(folder.display, GameDisplay{});
}

TEST(WriteGameDisplayTest, WritesFourLinesAndKeepsABackup) {
  TempDir dir;
  std::string old = "DevModeIndex:3\r\nWindowMode:0\r\nID:cuenta\r\nLanguage:2\r\nExtra:1\r\n";
  std::string path = dir.Write("LauncherOption.if", old);
  auto current = ReadGameDisplay(path).display;

  // The write keeps only the four known keys in a fixed order, so "Extra" is dropped. The previous
  // bytes go unchanged to ".bak".
  ASSERT_TRUE(WriteGameDisplay(path, 7, 1, current.Account, current.Language));
  EXPECT_EQ(ReadAll(path), "DevModeIndex:7\r\nWindowMode:1\r\nID:cuenta\r\nLanguage:2\r\n");
  EXPECT_EQ(ReadAll(path + ".bak"), old);

  // A fresh folder: no backup of a file that did not exist.
  TempDir fresh;
  ASSERT_TRUE(WriteGameDisplay(fresh.File("LauncherOption.if"), 11, 0, "", 0));
  // ReadAll gives "<missing>" for an absent file, so no backup was made.
  EXPECT_EQ(ReadAll(fresh.File("LauncherOption.if.bak")), "<missing>");
}

TEST(WriteGameDisplayTest, OutOfRangeValuesTouchNothing) {
  TempDir dir;
  std::string path = dir.Write("LauncherOption.if", "DevModeIndex:3\r\n");
  struct Case {
    int64_t index, mode;
    const char* want;
  };
  // Index must be 1 to 11 and mode 0 or 1. Both are checked before any file is touched, so neither
  // the file nor a backup changes.
  const Case cases[] = {{0, 0, "DevModeIndex fuera de rango"},
                        {12, 0, "DevModeIndex fuera de rango"},
                        {5, 2, "WindowMode inválido"},
                        {5, -1, "WindowMode inválido"}};
  for (const auto& c : cases) {
    auto st = WriteGameDisplay(path, c.index, c.mode, "x", 0);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(), c.want);
  }
  EXPECT_EQ(ReadAll(path), "DevModeIndex:3\r\n");
  EXPECT_EQ(ReadAll(path + ".bak"), "<missing>");
}

TEST(WriteGameDisplayTest, FailedWriteLeavesTheOldFileWhole) {
  TempDir dir;
  std::string path = dir.Write("game/LauncherOption.if", "DevModeIndex:3\r\nID:x\r\n");
  // Makes the game folder unwritable. Where that cannot be done the test is skipped rather than
  // passed.
  testing_support::WriteProtect guard(dir.File("game"));
  if (!guard.active()) GTEST_SKIP() << guard.reason();
  auto st = WriteGameDisplay(path, 5, 1, "x", 0);
  ASSERT_FALSE(st);
  EXPECT_FALSE(st.error().message().empty());
  EXPECT_EQ(ReadAll(path), "DevModeIndex:3\r\nID:x\r\n");
}

// A missing file means false and no error. Saving writes these exact bytes, with a two-space
// indent and a final newline. Loading accepts a byte-order mark, matches the key in any case and
// ignores other keys. A non-boolean value gives false together with an error.
TEST(DisplayPrefsTest, ExactBytesAndLoading) {
  TempDir dir;
  std::string path = dir.File("BrightfoldDisplay.json");
  auto missing = LoadDisplayPrefs(path);
  EXPECT_FALSE(missing.use_recommended);
  EXPECT_FALSE(missing.error.has_value());

  ASSERT_TRUE(SaveDisplayPrefs(path, true));
  EXPECT_EQ(ReadAll(path), "{\n  \"use_recommended\": true\n}\n");
  EXPECT_TRUE(LoadDisplayPrefs(path).use_recommended);
  ASSERT_TRUE(SaveDisplayPrefs(path, false));
  EXPECT_EQ(ReadAll(path), "{\n  \"use_recommended\": false\n}\n");

  dir.Write("BrightfoldDisplay.json", "\xEF\xBB\xBF{\"Use_Recommended\":true,\"other\":1}");
  EXPECT_TRUE(LoadDisplayPrefs(path).use_recommended);
  dir.Write("BrightfoldDisplay.json", "{}");
  EXPECT_FALSE(LoadDisplayPrefs(path).use_recommended);
  dir.Write("BrightfoldDisplay.json", "{\"use_recommended\":\"yes\"}");
  auto bad = LoadDisplayPrefs(path);
  EXPECT_FALSE(bad.use_recommended);
  EXPECT_TRUE(bad.error.has_value());
}

}  // namespace
}  // namespace common
