// How replacing and verifying behave where POSIX and Windows differ.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/base/sha256.h"
#include "common/os/file.h"
#include "common/patcher/apply.h"
#include "common/patcher/download.h"
#include "common/patcher/manifest_build.h"
#include "common/patcher/verify.h"
#include "support/temp_dir.h"

namespace common {
namespace {

using testing_support::ReadAll;
using testing_support::TempDir;

TEST(ApplyPatchFilePosixTest, OpenTargetDoesNotBlockTheSwap) {
  // POSIX renames over a file that another program has open; that program
  // keeps reading the old content through its descriptor.
  TempDir dir;
  std::string target = dir.Write("Game.bin", "old");
  int fd = ::open(target.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(ApplyPatchFile(target, dir.Write("Game.bin.brightfold.tmp", "new")));
  char buf[8] = {};
  EXPECT_EQ(::pread(fd, buf, sizeof buf, 0), 3);
  EXPECT_STREQ(buf, "old");
  ::close(fd);
  EXPECT_EQ(ReadAll(target), "new");
}

TEST(ApplyPatchFilePosixTest, FailedMoveInRestoresTheOldFile) {
  // A download file on another file system cannot be renamed into place.
  TempDir dir;
  struct stat shm, tmp;
  if (::stat("/dev/shm", &shm) != 0 || ::stat(dir.path().c_str(), &tmp) != 0 ||
      shm.st_dev == tmp.st_dev) {
    GTEST_SKIP() << "needs /dev/shm on a file system of its own";
  }
  std::string download = "/dev/shm/brightfold-apply-" + std::to_string(::getpid());
  ASSERT_TRUE(os::WriteFileAtomic(download, "new"));
  std::string target = dir.Write("Item.dat", "old");
  auto st = ApplyPatchFile(target, download);
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().message().starts_with("no se pudo aplicar archivo: rename "))
      << st.error().message();
  ASSERT_NE(st.error().cause(), nullptr);
  EXPECT_EQ(ReadAll(target), "old");
  EXPECT_FALSE(os::Exists(target + ".brightfold.bak"));
  EXPECT_EQ(ReadAll(download), "new");  // left for the caller
  ::unlink(download.c_str());
}

TEST(PatchFilesNeededPosixTest, AFileWhereAFolderBelongsIsAnError) {
  // Not "missing": stat reports ENOTDIR, which the verification passes on.
  TempDir dir;
  dir.Write("Data", "file");
  PatchManifest m{1, "1", "", {{"Data/x.dat", 1, Sha256Hex("x")}}};
  auto needed = PatchFilesNeeded(dir.path(), nullptr, m);
  ASSERT_FALSE(needed);
  EXPECT_TRUE(needed.error().message().starts_with("stat ")) << needed.error().message();
}

TEST(BuildPatchManifestPosixTest, NamesWindowsCannotHoldSideBySideAreRefused) {
  TempDir dir;
  dir.Write("Data/a.dat", "1");
  dir.Write("data/A.DAT", "2");
  auto built = BuildPatchManifest(dir.path(), "1", "");
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error().message(), "archivo duplicado en manifest: data/A.DAT");
}

}  // namespace
}  // namespace common
