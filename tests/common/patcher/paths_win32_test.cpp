// What a real Windows file system (and Wine) makes of a manifest path's
// folders: the names the protection test judges.

#include <gtest/gtest.h>

#include "common/base/text.h"
#include "common/os/file_info.h"
#include "common/os/path.h"
#include "common/patcher/paths.h"
#include "support/temp_dir.h"

namespace common {
namespace {

// Each path's folders made as a download of it would make them, had it been
// let through: the folder that appears at the root has a launcher-owned name
// although the path does not spell it so (the system drops the trailing dots
// and blanks of a folder it creates, and ignores letter case).
TEST(IsProtectedPatchPathWin32Test, TheFoldersWindowsCreatesAreTheNamesJudged) {
  for (const char* path : {"brightfoldsignedstate.json./x", "BrightfoldSignedState.json ./x",
                           "BrightfoldSignedState.json../x", "BRIGHTFOLDSELFUPDATE.JSON . ./x/y",
                           "StartGame.txt.brightfold.tmp ./x"}) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(IsProtectedPatchPath(path));
    testing_support::TempDir dir;
    auto target = PatchTargetPath(dir.path(), path);
    ASSERT_TRUE(target) << target.error().message();
    // The innermost folder may fail: only the one at the root matters here.
    (void)os::MakeDirs(os::DirName(*target));
    auto entries = os::ListDir(dir.path());
    ASSERT_TRUE(entries) << entries.error().message();
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ((*entries)[0].kind, os::DirEntry::Kind::kDir);
    EXPECT_TRUE(IsProtectedName(UnicodeLower((*entries)[0].name))) << (*entries)[0].name;
  }
}

}  // namespace
}  // namespace common
