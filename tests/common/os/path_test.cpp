#include "common/os/path.h"

#include <gtest/gtest.h>

namespace common::os {
namespace {

// The folder a download is created in; Windows takes both slashes, POSIX
// only its own.
TEST(DirNameTest, CutsAtTheLastSeparatorOfThisPlatform) {
  struct Case {
    const char* path;
    const char* posix;
    const char* windows;
  };
  const Case cases[] = {
      {"C:\\Games\\Brightfold\\BrightfoldLauncher.exe.brightfold.new", ".",
       "C:\\Games\\Brightfold"},
      {"/opt/brightfold/launcher", "/opt/brightfold", "/opt/brightfold"},
      {"dir\\sub/file", "dir\\sub", "dir\\sub"},
      {"dir/sub\\file", "dir", "dir/sub"},
      {"launcher.new", ".", "."},
      {"/launcher.new", "/", "\\"},
      {"dir/", "dir", "dir"},
      {"dir//file", "dir", "dir"},
      {"", ".", "."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DirName(c.path), PathSeparator() == '/' ? c.posix : c.windows) << c.path;
  }
}

}  // namespace
}  // namespace common::os
