/*
 * Tests PatchFilesNeeded against a temporary client folder. Each test builds manifest entries,
 * writes some of them to disk through the fixture, and checks three things: which entries come
 * back as needed, the error text when a path is refused, and the (done, total) pairs sent to the
 * progress callback. Together the tests show one progress call per entry examined, in manifest
 * order, whatever the thread count, and none for an empty manifest.
 */
#include "common/patcher/verify.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "common/base/sha256.h"
#include "common/os/file_info.h"
#include "support/patch_entry.h"
#include "support/temp_dir.h"

namespace common {
namespace {

using Calls = std::vector<std::pair<int64_t, int64_t>>;

class PatchFilesNeededTest : public ::testing::Test {
 protected:
  // A manifest entry for content, written into the client folder when
  // on_disk is given (which may differ from content).
  PatchFile Entry(const std::string& path, const std::string& content) {
    return testing_support::PatchEntry(path, content);
  }
  // Writes exactly content to disk, so the file matches its entry. A test that wants a mismatch
  // calls Entry instead and then writes other bytes with dir_.Write.
  PatchFile Installed(const std::string& path, const std::string& content) {
    dir_.Write(path, content);
    return Entry(path, content);
  }

  Result<std::vector<PatchFile>> Needed(const std::vector<PatchFile>& files, Calls* calls = nullptr,
                                        size_t threads = 0) {
    PatchManifest m{1, "1", "", files};
    PatchVerifyProgress progress;
    // With calls null the progress function stays empty, so PatchFilesNeeded is handed no callback
    // at all.
    if (calls) progress = [calls](int64_t done, int64_t total) { calls->push_back({done, total}); };
    return PatchFilesNeeded(dir_.path(), progress, m, threads);
  }

  testing_support::TempDir dir_;
};

TEST_F(PatchFilesNeededTest, EmptyManifestNeedsNothingAndReportsNothing) {
  Calls calls;
  auto needed = Needed({}, &calls);
  ASSERT_TRUE(needed);
  EXPECT_TRUE(needed->empty());
  EXPECT_TRUE(calls.empty());
}

TEST_F(PatchFilesNeededTest, FindsEveryKindOfDifferenceInManifestOrder) {
  PatchFile current = Installed("Data/current.dat", "same");
  PatchFile missing = Entry("Data/missing.dat", "x");
  PatchFile in_missing_folder = Entry("Nowhere/deep/x.dat", "x");
  PatchFile other_size = Entry("other_size.dat", "12345");
  dir_.Write("other_size.dat", "1234");
  PatchFile same_size = Entry("same_size.dat", "abcd");
  dir_.Write("same_size.dat", "abce");
  PatchFile folder = Entry("Folder", "");
  ASSERT_TRUE(os::MakeDirs(dir_.File("Folder")));
  PatchFile empty = Installed("empty.dat", "");
  // A digest that differs only in letter case names the same content.
  PatchFile upper = Installed("upper.dat", "content");
  // Only the hex letters change case, so the file must still be judged current and stay out of the
  // needed list.
  for (char& c : upper.SHA256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  Calls calls;
  auto needed = Needed(
      {current, missing, in_missing_folder, other_size, same_size, folder, empty, upper}, &calls);
  ASSERT_TRUE(needed) << needed.error().message();
  EXPECT_EQ(*needed,
            (std::vector<PatchFile>{missing, in_missing_folder, other_size, same_size, folder}));
  // Eight entries give eight calls, each with total 8, and done counts 1 to 8. Entries that turn
  // out needed are reported just like current ones.
  EXPECT_EQ(calls, (Calls{{1, 8}, {2, 8}, {3, 8}, {4, 8}, {5, 8}, {6, 8}, {7, 8}, {8, 8}}));
}

TEST_F(PatchFilesNeededTest, ParallelHashingGivesTheSequentialResult) {
  std::vector<PatchFile> files;
  std::vector<PatchFile> want;
  for (int i = 0; i < 120; ++i) {
    std::string name = "f" + std::to_string(i) + ".dat";
    // Sizes vary with i: i = 3 gives 111 bytes of 'd'. The entries with i % 7 == 3 (3, 10, ...,
    // 115, seventeen in all) get a digest of other content of the same size, so only hashing can
    // find them.
    std::string content(static_cast<size_t>(i * 37 % 5000), static_cast<char>('a' + i % 26));
    PatchFile f = Installed(name, content);
    if (i % 7 == 3) {
      f.SHA256 = Sha256Hex(content + "!");  // same size, other content
      want.push_back(f);
    }
    files.push_back(f);
  }
  for (size_t threads : {1, 2, 5}) {
    Calls calls;
    auto needed = Needed(files, &calls, threads);
    ASSERT_TRUE(needed) << needed.error().message();
    EXPECT_EQ(*needed, want) << threads;
    ASSERT_EQ(calls.size(), files.size());
    // Even with several threads, done rises by one per call, up to 120.
    for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i].first, static_cast<int64_t>(i + 1));
  }
}

TEST_F(PatchFilesNeededTest, ProtectedEntryStopsAfterTheEntriesBeforeIt) {
  std::vector<PatchFile> files;
  for (int i = 0; i < 4; ++i) files.push_back(Installed("f" + std::to_string(i), "x"));
  files.push_back(Entry("LauncherOption.if", "x"));
  files.push_back(Entry("after", "x"));
  Calls calls;
  auto needed = Needed(files, &calls);
  ASSERT_FALSE(needed);
  EXPECT_EQ(needed.error().message(),
            "manifest intenta actualizar archivo protegido: LauncherOption.if");
  // Total is 6, but only the four entries before the protected one are reported; "after" is never
  // examined.
  EXPECT_EQ(calls, (Calls{{1, 6}, {2, 6}, {3, 6}, {4, 6}}));
}

TEST_F(PatchFilesNeededTest, RefusesPathsTheFileSystemTurnsIntoProtectedOnes) {
  // The last ones make a folder at a launcher-owned name, which no later
  // manifest could mend.
  for (const char* path : {"BrightfoldLauncher.exe.", "Data/.../BrightfoldLauncher_ui.log", "...",
                           "StartGame.txt.brightfold.tmp/x", "brightfoldsignedstate.json./x",
                           "BrightfoldSelfUpdate.json ./x"}) {
    Calls calls;
    auto needed = Needed({Installed("ok", "1"), Entry(path, "x")}, &calls);
    ASSERT_FALSE(needed) << path;
    EXPECT_EQ(needed.error().message(),
              std::string("manifest intenta actualizar archivo protegido: ") + path);
    // Only the installed "ok" entry is reported before the path is refused.
    EXPECT_EQ(calls, (Calls{{1, 2}}));
  }
}

}  // namespace
}  // namespace common
