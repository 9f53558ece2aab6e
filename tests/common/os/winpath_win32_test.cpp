// The lexical conversion against the system's own GetFullPathNameW: the Linux
// stand-in judges paths with the former, Windows with the latter, and the two
// must agree.

#include <gtest/gtest.h>

#include "common/os/winpath.h"

namespace common::winpath {
namespace {

TEST(WinPathSystemTest, EmulationMatchesGetFullPathName) {
  auto cwd = SystemFullPathName(".");
  ASSERT_TRUE(cwd) << cwd.error().message();
  const char* inputs[] = {
      "Data\\Item.dat",
      "./Data//Local/./Item.dat",
      "Data\\..\\..\\x",
      "BrightfoldLauncher.exe.",
      "BrightfoldLauncher.exe . .",
      "Data.\\x",
      "Data..\\x",
      "Data \\x",
      "...\\x",
      "x\\. .\\y",
      "x\\...",
      "Data\\CON",
      "Data\\con.txt",
      "Data\\NUL.",
      "Data\\lpt1 ",
      "Data\\COM1.dat",
      "Data\\COM0",
      "Data\\conin$",
      "Data\\CON .txt",
      "..Item",
      "C:\\Game\\a..\\b",
      "c:/Game//x/./y/",
      "C:\\Game\\..\\..",
      "\\rooted\\x",
      "\\\\server\\share\\a\\..\\..\\b",
      "\\\\.\\C:\\a\\..\\b.",
  };
  for (const char* in : inputs) {
    auto system = SystemFullPathName(in);
    auto emulated = FullPathName(in, *cwd);
    ASSERT_TRUE(system) << in << ": " << system.error().message();
    ASSERT_TRUE(emulated) << in;
    EXPECT_EQ(*emulated, *system) << in;
  }
}

}  // namespace
}  // namespace common::winpath
