// The system's "file in use" error, told apart from the other failures of
// the same operation.

#include <gtest/gtest.h>

#include "common/base/format.h"
#include "common/os/file.h"
#include "common/os/os_error.h"
#include "support/file_in_use.h"
#include "support/temp_dir.h"

namespace common::os {
namespace {

using testing_support::FileInUse;
using testing_support::TempDir;

TEST(IsInUseTest, AMoveOfAFileHeldByAnotherProgramIsInUseOtherFailuresAreNot) {
  TempDir dir;
  const std::string held = dir.Write("Data/Textures.pak", "old");
  FileInUse in_use(held);
  if (!in_use.ok()) GTEST_SKIP() << "this system lets no test hold a file in use";

  auto moved = Rename(held, held + ".brightfold.bak");
  ASSERT_FALSE(moved);
  EXPECT_TRUE(IsInUse(moved.error())) << moved.error().message();
  // Looked for through the chain, as the patcher wraps it.
  EXPECT_TRUE(IsInUse(Errorf("no se pudo preparar reemplazo: %w", moved.error())));

  auto missing = Rename(dir.File("missing.pak"), dir.File("other.pak"));
  ASSERT_FALSE(missing);
  EXPECT_FALSE(IsInUse(missing.error())) << missing.error().message();
  dir.Write("Folder/inner", "x");
  auto onto_folder = Rename(dir.Write("file.pak", "x"), dir.File("Folder"));
  ASSERT_FALSE(onto_folder);
  EXPECT_FALSE(IsInUse(onto_folder.error())) << onto_folder.error().message();
  EXPECT_FALSE(IsInUse(Error("no system code")));

  in_use.Release();
  EXPECT_TRUE(Rename(held, held + ".brightfold.bak"));
}

}  // namespace
}  // namespace common::os
