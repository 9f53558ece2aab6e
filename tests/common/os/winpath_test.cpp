/*
 * Tests the lexical Windows path helpers on every platform: Clean, IsAbs and VolumeName, Join,
 * Rel, and conversion to a full path. FullPathName applies one pass of the system's rules against
 * a given current folder, FullPathWith repeats passes until the path stops changing and refuses
 * one that needs too many, and FullPath uses the process's own folder. A POSIX current folder is
 * read as a rooted path with no drive, and ToNative writes a result back with the platform's
 * separator.
 */
#include "common/os/winpath.h"

#include <gtest/gtest.h>

#include "common/os/path.h"

namespace common::winpath {
namespace {

// An input path and its expected result, shared by the Clean and full-path tables.
struct Case {
  const char* in;
  const char* want;
};

TEST(WinPathTest, Clean) {
  const Case cases[] = {
      {"", "."},
      {"abc", "abc"},
      {"abc/def/..", "abc"},
      {"./Data//Local/./Item.dat", "Data\\Local\\Item.dat"},
      {"Data/Local/../Item.dat", "Data\\Item.dat"},
      {"Data/..", "."},
      {"../x", "..\\x"},
      {"Data/../../x", "..\\x"},
      {"a/b/../../../..", "..\\.."},
      {"..Item", "..Item"},
      {"abc/", "abc"},
      {"c:", "c:."},
      {"c:\\", "c:\\"},
      {"c:abc\\..\\..\\.\\.\\..\\def", "c:..\\..\\def"},
      {"c:\\abc\\def\\..\\..", "c:\\"},
      {"c:\\..\\abc", "c:\\abc"},
      {"c:\\b:\\..\\..\\..\\d", "c:\\d"},
      {"/", "\\"},
      {"\\\\host\\share\\foo\\..\\..\\..\\..\\bar", "\\\\host\\share\\bar"},
      {"//host/share/foo/../baz", "\\\\host\\share\\baz"},
      {"\\\\.\\C:\\a\\..\\..\\..\\..\\bar", "\\\\.\\C:\\bar"},
      {"\\\\?\\C:\\", "\\\\?\\C:\\"},
      {"//abc", "\\\\abc"},
      // A device prefix alone is kept as it is: cleaning twice changes nothing.
      {"\\??", "\\??"},
      {"/.\\:", "\\:"},
      {"/?\?/C:", "\\?\?\\C:"},
      // Cleaning never creates a drive or a device path out of a relative one.
      {"a/../c:", ".\\c:"},
      {"a/../c:/a", ".\\c:\\a"},
      {"a/../../c:", "..\\c:"},
      {"/a/../?\?/a", "\\.\\?\?\\a"},
  };
  for (const Case& c : cases) EXPECT_EQ(Clean(c.in), c.want) << c.in;
}

// IsAbs needs a volume followed by a separator: c:a\b has a volume but is relative, and \Windows
// is rooted but has none, so both are false.
TEST(WinPathTest, IsAbsAndVolumeName) {
  const struct {
    const char* path;
    bool abs;
    const char* volume;
  } cases[] = {
      {"C:\\", true, "C:"},
      {"c:/a/b", true, "c:"},
      {"c:a\\b", false, "c:"},
      {"c:", false, "c:"},
      {"c\\", false, ""},
      {"\\Windows", false, ""},
      {"\\:", false, ""},
      {"/:/x", false, ""},
      {"/", false, ""},
      {"Data/x", false, ""},
      {"\\\\host\\share", true, "\\\\host\\share"},
      {"//host/share/foo/bar", true, "//host/share"},
      {"\\\\?\\a\\b\\c", true, "\\\\?\\a"},
      {"\\??\\a\\b\\c", true, "\\??\\a"},
      {"\\\\.\\UNC\\host\\share\\x", true, "\\\\.\\UNC\\host\\share"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsAbs(c.path), c.abs) << c.path;
    EXPECT_EQ(VolumeName(c.path), c.volume) << c.path;
  }
}

TEST(WinPathTest, Join) {
  EXPECT_EQ(Join({"directory", "file"}), "directory\\file");
  EXPECT_EQ(Join({"C:\\Game", "Data\\Item.dat"}), "C:\\Game\\Data\\Item.dat");
  EXPECT_EQ(Join({"C:\\Windows\\", ""}), "C:\\Windows");
  // C: then a is drive-relative, so no separator goes between them.
  EXPECT_EQ(Join({"C:", "a"}), "C:a");
  EXPECT_EQ(Join({"dir\\a:", "b"}), "dir\\a:\\b") << "not a drive";
  EXPECT_EQ(Join({"C:", "", "\\a"}), "C:\\a");
  EXPECT_EQ(Join({"//host/share", "foo/bar"}), "\\\\host\\share\\foo\\bar");
  // A leading separator of a later element never makes a UNC path.
  EXPECT_EQ(Join({"\\", "\\\\a\\b", "c"}), "\\a\\b\\c");
  // Join cleans the result: x\.. and y:\.. cancel, and the last .. climbs out of c, so a:\b\c plus
  // the rest gives a:\b\z.
  EXPECT_EQ(Join({"a:\\b\\c", "x\\..\\y:\\..\\..\\z"}), "a:\\b\\z");
  EXPECT_EQ(Join({"\\", "??\\a"}), "\\.\\??\\a");
  EXPECT_EQ(Join({"", ""}), "");
}

TEST(WinPathTest, Rel) {
  const struct {
    const char* base;
    const char* target;
    const char* want;  // nullptr: no relative path exists
  } cases[] = {
      {"C:\\Game", "C:\\Game\\Data\\Item.dat", "Data\\Item.dat"},
      {"C:\\Game", "c:\\GAME", "."},
      {"C:\\Projects\\a\\..", "c:\\projects", "."},
      {"C:\\Game", "C:\\x", "..\\x"},
      {"C:\\Game\\Data", "C:\\", "..\\.."},
      {"C:a\\b\\c", "C:a/b/d", "..\\d"},
      {"a/b", "a/b/../c", "..\\c"},
      {"ab/cd", "ab/cde", "..\\cde"},
      {"a/b/c/d/", "a/b/", "..\\.."},
      {"../../a/b", "../../a/b/c/d", "c\\d"},
      // A first element holding ":" (no drive): Clean's ".\" guard is no element.
      {"Cy::x", "C\\z", "..\\C\\z"},
      {"ab:c", "d", "..\\d"},
      {"\\\\host\\share", "\\\\host\\share\\file.txt", "file.txt"},
      // The root of a share spelt two ways; "///" and "/////" once looped.
      {"\\\\host\\share", "\\\\host\\share\\", "."},
      {"///", "/////", "."},
      {"C:\\", "D:\\", nullptr},
      {"C:\\Game", "\\\\.\\CON", nullptr},
      {"\\tmp\\client", "\\\\.\\CON", nullptr},
      {"..", "a", nullptr},
      {"../..", "..", nullptr},
      {"a", "/a", nullptr},
  };
  for (const auto& c : cases) {
    // Rel compares cleaned paths ignoring case, so c:\GAME against C:\Game gives "."; it fails for
    // different volumes, a rooted path against a relative one, a base with more leading .. than
    // the target, or a device target.
    auto rel = Rel(c.base, c.target);
    if (c.want == nullptr) {
      // *rel is printed only when a relative path was returned where none should exist.
      ASSERT_FALSE(rel) << c.base << " -> " << c.target << " gave " << *rel;
      EXPECT_EQ(rel.error().message(),
                std::string("Rel: can't make ") + c.target + " relative to " + c.base);
    } else {
      ASSERT_TRUE(rel) << rel.error().message();
      EXPECT_EQ(*rel, c.want) << c.base << " -> " << c.target;
    }
  }
}

// One pass of the system's conversion, as Windows (and Wine) perform it with
// the current folder C:\windows.
TEST(WinPathTest, FullPathNameFollowsTheSystemRules) {
  // Per pass, an inner element loses one trailing dot (a..\b gives a.\b) and keeps its trailing
  // spaces, while the last element loses all trailing dots and spaces. A reserved device name as
  // the last element, even with an extension or spaces, becomes \\.\NAME in its given case; COM0
  // and CONSOLE are ordinary names. \rooted\x takes the current folder's drive, C:rel the current
  // folder, and D:rel the root of D:.
  const Case cases[] = {
      {"C:\\Game\\BrightfoldLauncher.exe.", "C:\\Game\\BrightfoldLauncher.exe"},
      {"C:\\Game\\BrightfoldLauncher.exe . .", "C:\\Game\\BrightfoldLauncher.exe"},
      {"C:\\Game\\a.\\b", "C:\\Game\\a\\b"},
      {"C:\\Game\\a..\\b", "C:\\Game\\a.\\b"},
      {"C:\\Game\\a \\b", "C:\\Game\\a \\b"},
      {"C:\\Game\\...\\b", "C:\\Game\\..\\b"},
      {"C:\\Game\\x\\. .\\y", "C:\\Game\\x\\. \\y"},
      {"C:\\Game\\x\\...", "C:\\Game\\x\\"},
      {"C:/Game//x/./y/", "C:\\Game\\x\\y\\"},
      {"c:\\Game\\x\\..\\..\\..\\y", "c:\\y"},
      {"C:\\Game\\..\\..", "C:\\"},
      {"C:\\Game\\Data\\CON", "\\\\.\\CON"},
      {"C:\\Game\\Data\\con.txt", "\\\\.\\con"},
      {"C:\\Game\\Data\\NUL.", "\\\\.\\NUL"},
      {"C:\\Game\\Data\\lpt1 ", "\\\\.\\lpt1"},
      {"C:\\Game\\Data\\COM1.dat", "\\\\.\\COM1"},
      {"C:\\Game\\Data\\conin$", "\\\\.\\conin$"},
      {"C:\\Game\\Data\\CON .txt", "\\\\.\\CON"},
      {"C:\\Game\\Data\\COM0", "C:\\Game\\Data\\COM0"},
      {"C:\\Game\\Data\\CONSOLE", "C:\\Game\\Data\\CONSOLE"},
      {"CON", "\\\\.\\CON"},
      {"\\rooted\\x", "C:\\rooted\\x"},
      {"rel\\x.", "C:\\windows\\rel\\x"},
      {"C:rel", "C:\\windows\\rel"},
      {"D:rel", "D:\\rel"},
      {"\\\\server\\share\\a\\..\\..\\b", "\\\\server\\share\\b"},
      {"\\\\.\\C:\\a\\..\\b.", "\\\\.\\C:\\b"},
  };
  for (const Case& c : cases) {
    auto full = FullPathName(c.in, "C:\\windows");
    ASSERT_TRUE(full) << c.in;
    EXPECT_EQ(*full, c.want) << c.in;
  }
  // FullPathName refuses an empty or all-space input, whereas FullPathWith maps empty to the
  // current folder.
  EXPECT_FALSE(FullPathName("", "C:\\windows"));
  EXPECT_FALSE(FullPathName("   ", "C:\\windows"));
}

TEST(WinPathTest, FullPathNameOnAPosixCurrentFolder) {
  // The Linux stand-in's folders are rooted paths without a drive.
  EXPECT_EQ(*FullPathName("Data\\x.dat", "/tmp/client"), "\\tmp\\client\\Data\\x.dat");
  EXPECT_EQ(*FullPathName("/tmp/c/../d", "/x"), "\\tmp\\d");
  EXPECT_EQ(*FullPathName("..\\..\\..", "/a/b"), "\\");
  EXPECT_EQ(*FullPathName(".", "/a/b/"), "\\a\\b");
  // Unlike a single FullPathName pass, FullPathWith also removes a trailing separator.
  EXPECT_EQ(*FullPathWith("/tmp/client/", "/"), "\\tmp\\client");
  EXPECT_EQ(ToNative("\\tmp\\client"),
            os::PathSeparator() == '\\' ? "\\tmp\\client" : "/tmp/client");
}

TEST(WinPathTest, FullPathSettlesWhereASinglePassDoesNot) {
  // Passes repeat until nothing changes: a..\b becomes a.\b, then a\b.
  const Case cases[] = {
      {"C:\\Game\\a..\\b", "C:\\Game\\a\\b"},
      // "...." loses one dot per pass until it is "..", which then climbs.
      {"C:\\Game\\....\\b", "C:\\b"},
      {"C:\\Game\\Data\\...\\BrightfoldLauncher.exe", "C:\\Game\\BrightfoldLauncher.exe"},
      {"C:\\Game\\x\\...", "C:\\Game\\x"},
      {"C:\\Game\\Data\\..............................\\BrightfoldLauncher.exe",
       "C:\\Game\\BrightfoldLauncher.exe"},
      {"C:/Game//x/./y/", "C:\\Game\\x\\y"},
      {"", "C:\\windows"},
  };
  for (const Case& c : cases) {
    auto full = FullPathWith(c.in, "C:\\windows");
    ASSERT_TRUE(full) << c.in;
    EXPECT_EQ(*full, c.want) << c.in;
  }
  // A path that would take a hundred passes is refused, not converted halfway.
  EXPECT_FALSE(FullPathWith("C:\\Game\\" + std::string(100, '.') + "\\x", "C:\\windows"));
}

TEST(WinPathTest, FullPathOfTheProcessIsAbsoluteAndStable) {
  // FullPath resolves against the process's current folder, and its own result fed back must come
  // out unchanged.
  auto here = FullPath(".");
  ASSERT_TRUE(here) << here.error().message();
  auto again = FullPath(*here);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *here);
  // The ./ and the trailing dot vanish, so the result equals joining the folder with the cleaned
  // name.
  auto child = FullPath("Data/./Item.dat.");
  ASSERT_TRUE(child);
  EXPECT_EQ(*child, Join({*here, "Data\\Item.dat"}));
}

}  // namespace
}  // namespace common::winpath
