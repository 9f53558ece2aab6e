// The atomic write and the regular-file read where something other than a
// regular file is: here a folder, which every platform has (the POSIX file
// adds FIFOs and links).

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/os/file.h"
#include "common/os/file_info.h"
#include "support/temp_dir.h"

namespace common::os {
namespace {

using testing_support::TempDir;

// The names in folder, sorted.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  auto entries = ListDir(folder);
  if (entries) {
    for (const DirEntry& e : *entries) names.push_back(e.name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SpecialFilesTest, AtomicWriteReplacesOnlyRegularFiles) {
  enum class There { kNothing, kFile, kFolder };
  for (There there : {There::kNothing, There::kFile, There::kFolder}) {
    SCOPED_TRACE(static_cast<int>(there));
    TempDir dir;
    std::string path = dir.File("LauncherOption.if");
    if (there == There::kFile) dir.Write("LauncherOption.if", "old");
    if (there == There::kFolder) {
      ASSERT_TRUE(MakeDirs(path));
    }
    Status st = WriteFileAtomic(path, "new");
    if (there != There::kFolder) {
      ASSERT_TRUE(st) << st.error().message();
      EXPECT_EQ(ReadFile(path).value_or(""), "new");
    } else {
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error().message(), "no se puede escribir " + path + ": no es un archivo normal");
      EXPECT_FALSE(st.error().IsNotFound());
      EXPECT_TRUE(Stat(path).value_or(FileInfo{}).is_dir);
    }
    // No temporary file left beside it either way.
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"LauncherOption.if"});
  }
}

TEST(SpecialFilesTest, ReadRegularFileReadsOnlyRegularFiles) {
  TempDir dir;
  std::string file = dir.Write("BrightfoldLauncher.json", "{\"a\":1}");
  std::string folder = dir.File("LauncherOption.if");
  ASSERT_TRUE(MakeDirs(folder));

  EXPECT_EQ(ReadRegularFile(file).value_or(""), "{\"a\":1}");
  auto missing = ReadRegularFile(dir.File("missing.json"));
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().IsNotFound());
  auto refused = ReadRegularFile(folder);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "no se puede leer " + folder + ": no es un archivo normal");
  EXPECT_FALSE(refused.error().IsNotFound());
}

}  // namespace
}  // namespace common::os
