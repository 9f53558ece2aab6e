/*
 * Tests ApplyPatchFile, which puts a downloaded file in place of a target path. When it succeeds,
 * the missing parent folders exist, the download is gone, the target holds the new content and no
 * ".brightfold.bak" is left over. When the download is missing or the parent folder cannot be
 * made, the target and the download stay as they were.
 */
#include <gtest/gtest.h>

#include "common/os/file.h"
#include "common/os/file_info.h"
#include "common/patcher/apply.h"
#include "common/patcher/download.h"
#include "support/temp_dir.h"

namespace common {
namespace {

using testing_support::ReadAll;
using testing_support::TempDir;

TEST(ApplyPatchFileTest, CreatesTheFolderOfANewTarget) {
  TempDir dir;
  std::string tmp = dir.Write("new.brightfold.tmp", "new");
  std::string target = dir.File("Data/Local/Item.dat");
  ASSERT_TRUE(ApplyPatchFile(target, tmp));
  EXPECT_EQ(ReadAll(target), "new");
  // The download is moved into place, not copied, so its path no longer exists.
  EXPECT_FALSE(os::Exists(tmp));
  EXPECT_FALSE(os::Exists(target + ".brightfold.bak"));
}

TEST(ApplyPatchFileTest, ReplacesTheOldFileAndDropsTheBackup) {
  TempDir dir;
  std::string target = dir.Write("Item.dat", "old content");
  std::string tmp = dir.Write("Item.dat.brightfold.tmp", "new");
  // A stale backup of an earlier run is replaced, then removed.
  dir.Write("Item.dat.brightfold.bak", "stale");
  ASSERT_TRUE(ApplyPatchFile(target, tmp));
  EXPECT_EQ(ReadAll(target), "new");
  EXPECT_FALSE(os::Exists(tmp));
  EXPECT_FALSE(os::Exists(target + ".brightfold.bak"));
}

TEST(ApplyPatchFileTest, MissingDownloadTouchesNothing) {
  TempDir dir;
  std::string target = dir.Write("Item.dat", "old");
  // Nothing is written at this path, so the download does not exist.
  auto st = ApplyPatchFile(target, dir.File("Item.dat.brightfold.tmp"));
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().IsNotFound());
  // The old content is untouched and no backup is made, so the missing download is found before
  // the target is moved aside.
  EXPECT_EQ(ReadAll(target), "old");
  EXPECT_FALSE(os::Exists(target + ".brightfold.bak"));
}

TEST(ApplyPatchFileTest, FolderAtTheTargetIsMovedAside) {
  TempDir dir;
  // Empty: its backup is deleted like a file's.
  ASSERT_TRUE(os::MakeDirs(dir.File("Empty")));
  ASSERT_TRUE(ApplyPatchFile(dir.File("Empty"), dir.Write("e.tmp", "file now")));
  EXPECT_EQ(ReadAll(dir.File("Empty")), "file now");
  EXPECT_FALSE(os::Exists(dir.File("Empty.brightfold.bak")));
  // Not empty: deleting the backup fails quietly and the folder stays there.
  dir.Write("Full/inner.dat", "kept");
  ASSERT_TRUE(ApplyPatchFile(dir.File("Full"), dir.Write("f.tmp", "file too")));
  EXPECT_EQ(ReadAll(dir.File("Full")), "file too");
  EXPECT_EQ(ReadAll(dir.File("Full.brightfold.bak/inner.dat")), "kept");
}

TEST(ApplyPatchFileTest, TargetFolderThatCannotBeCreatedKeepsTheDownload) {
  TempDir dir;
  // A plain file named Data stands where the parent folder must go, so creating Data/ fails before
  // anything is moved.
  dir.Write("Data", "a file where a folder belongs");
  std::string tmp = dir.Write("x.tmp", "new");
  auto st = ApplyPatchFile(dir.File("Data/Item.dat"), tmp);
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().message().starts_with("mkdir ")) << st.error().message();
  EXPECT_EQ(ReadAll(tmp), "new");
  EXPECT_EQ(ReadAll(dir.File("Data")), "a file where a folder belongs");
}

}  // namespace
}  // namespace common
