// The client folder is a native path: on Linux the Windows rules apply to the
// manifest path only, never to the folder the user gave.

#include <unistd.h>

#include <gtest/gtest.h>

#include "common/base/sha256.h"
#include "common/os/file_info.h"
#include "common/patcher/paths.h"
#include "common/patcher/verify.h"
#include "support/temp_dir.h"

namespace common {
namespace {

TEST(PatchTargetPathPosixTest, TheRootIsTakenAsWritten) {
  testing_support::TempDir dir;
  for (const char* name : {"game.", "game ", "a\\b", "x..", "con"}) {
    const std::string root = dir.File(name);
    auto target = PatchTargetPath(root, "Data/x.dat");
    ASSERT_TRUE(target) << name << ": " << target.error().message();
    EXPECT_EQ(*target, root + "/Data/x.dat") << name;
  }
  // Relative to the current folder, with the same rule.
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(*PatchTargetPath("game./", "a"), std::string(cwd) + "/game./a");
  EXPECT_EQ(*PatchTargetPath("x/../game.", "a"), std::string(cwd) + "/game./a");
}

TEST(PatchTargetPathPosixTest, VerificationLooksInTheFolderGiven) {
  testing_support::TempDir dir;
  dir.Write("game/x.dat", "in the wrong folder");
  dir.Write("game./x.dat", "right");
  PatchManifest m{1, "1", "", {{"x.dat", 5, Sha256Hex("right")}}};
  auto needed = PatchFilesNeeded(dir.File("game."), nullptr, m);
  ASSERT_TRUE(needed) << needed.error().message();
  EXPECT_TRUE(needed->empty());
}

}  // namespace
}  // namespace common
