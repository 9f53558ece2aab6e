#include "common/patcher/leftovers.h"

#include <gtest/gtest.h>

#include "common/base/sha256.h"
#include "common/os/file.h"
#include "common/patcher/partial_download.h"
#include "support/temp_dir.h"

namespace common {
namespace {

using testing_support::ReadAll;
using testing_support::TempDir;

PatchManifest ManifestOf(std::initializer_list<const char*> paths) {
  PatchManifest m;
  for (const char* p : paths) m.Files.push_back({p, 1, std::string(64, '0')});
  return m;
}

// Each state a killed run can leave a manifest entry in, cleared in one pass;
// files the manifest does not name are not the run's to touch.
TEST(ClearPatchLeftoversTest, RestoresTheOnlyCopyAndRemovesTheRest) {
  TempDir dir;
  // Stopped between its two renames: the backup is the only copy.
  dir.Write("Data/a.pak.brightfold.bak", "old a");
  dir.Write("Data/a.pak.brightfold.tmp", "new a");
  // Stopped while removing the backup: the new file is in place.
  dir.Write("b.txt", "new b");
  dir.Write("b.txt.brightfold.bak", "old b");
  // Stopped during the download.
  dir.Write("c.txt", "old c");
  dir.Write("c.txt.brightfold.tmp", "half");
  dir.Write("d.txt", "untouched d");
  dir.Write("notes.txt.brightfold.bak", "not ours");

  auto done = ClearPatchLeftovers(dir.path(), ManifestOf({"Data/a.pak", "b.txt", "c.txt", "d.txt"}));
  ASSERT_TRUE(done) << done.error().message();
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& l : *done) got.emplace_back(l.path, l.action);
  const std::vector<std::pair<std::string, std::string>> want = {
      {"Data/a.pak", "restored from .brightfold.bak"},
      {"Data/a.pak", "removed .brightfold.tmp"},
      {"b.txt", "removed .brightfold.bak"},
      {"c.txt", "removed .brightfold.tmp"},
  };
  EXPECT_EQ(got, want);
  EXPECT_EQ(ReadAll(dir.File("Data/a.pak")), "old a");
  EXPECT_EQ(ReadAll(dir.File("b.txt")), "new b");
  EXPECT_EQ(ReadAll(dir.File("c.txt")), "old c");
  EXPECT_EQ(ReadAll(dir.File("d.txt")), "untouched d");
  for (const char* gone : {"Data/a.pak.brightfold.bak", "Data/a.pak.brightfold.tmp",
                           "b.txt.brightfold.bak", "c.txt.brightfold.tmp"}) {
    EXPECT_FALSE(os::Exists(dir.File(gone))) << gone;
  }
  EXPECT_TRUE(os::Exists(dir.File("notes.txt.brightfold.bak")));

  auto again = ClearPatchLeftovers(dir.path(), ManifestOf({"Data/a.pak", "b.txt", "c.txt"}));
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->empty());
}

// A download file is kept only for the entry its record names, so that the
// run continues it; the download of an older manifest entry (another size or
// digest), one without a record, and a record without its file go.
TEST(ClearPatchLeftoversTest, KeepsOnlyTheDownloadOfTheCurrentEntry) {
  TempDir dir;
  const PatchFile current{"a.pak", 10, Sha256Hex("0123456789")};
  const PatchFile older{"b.pak", 10, Sha256Hex("older b...")};
  const PatchFile now_b{"b.pak", 10, Sha256Hex("newer b...")};
  const PatchFile longer{"c.pak", 10, Sha256Hex("0123456789")};
  const PatchFile orphan{"d.pak", 10, Sha256Hex("0123456789")};
  dir.Write("a.pak.brightfold.tmp", "01234");
  dir.Write("a.pak.brightfold.part", EncodePartialRecord({10, current.SHA256, "\"e\""}));
  dir.Write("b.pak.brightfold.tmp", "older");
  dir.Write("b.pak.brightfold.part", EncodePartialRecord({10, older.SHA256, ""}));
  dir.Write("c.pak.brightfold.tmp", "0123456789 and more");
  dir.Write("c.pak.brightfold.part", EncodePartialRecord({10, longer.SHA256, ""}));
  dir.Write("d.pak.brightfold.part", EncodePartialRecord({10, orphan.SHA256, ""}));
  dir.Write("e.pak.brightfold.tmp", "no record");
  dir.Write("f.pak.brightfold.tmp", "torn record");
  dir.Write("f.pak.brightfold.part", "{\"size\": 1");

  PatchManifest m;
  m.Files = {current, now_b, longer, orphan, {"e.pak", 10, current.SHA256},
             {"f.pak", 10, current.SHA256}};
  auto done = ClearPatchLeftovers(dir.path(), m);
  ASSERT_TRUE(done) << done.error().message();
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& l : *done) got.emplace_back(l.path, l.action);
  const std::vector<std::pair<std::string, std::string>> want = {
      {"a.pak", "kept .brightfold.tmp (5 of 10 bytes)"},
      {"b.pak", "removed .brightfold.tmp"}, {"b.pak", "removed .brightfold.part"},
      {"c.pak", "removed .brightfold.tmp"}, {"c.pak", "removed .brightfold.part"},
      {"d.pak", "removed .brightfold.part"},
      {"e.pak", "removed .brightfold.tmp"},
      {"f.pak", "removed .brightfold.tmp"}, {"f.pak", "removed .brightfold.part"},
  };
  EXPECT_EQ(got, want);
  EXPECT_EQ(ReadAll(dir.File("a.pak.brightfold.tmp")), "01234");
  EXPECT_TRUE(os::Exists(dir.File("a.pak.brightfold.part")));
  for (const char* gone : {"b.pak.brightfold.tmp", "b.pak.brightfold.part", "c.pak.brightfold.tmp",
                           "d.pak.brightfold.part", "e.pak.brightfold.tmp", "f.pak.brightfold.part"}) {
    EXPECT_FALSE(os::Exists(dir.File(gone))) << gone;
  }
}

// A manifest that names the launcher's own files gets nothing done beside
// them: an old copy of the record of signed documents put back in place of
// the missing record would let older documents in again.
TEST(ClearPatchLeftoversTest, LeavesWhatLiesBesideProtectedFilesAlone) {
  TempDir dir;
  dir.Write("BrightfoldSignedState.json.brightfold.bak", "an older record");
  dir.Write("BrightfoldLauncher.json.brightfold.tmp", "kept");
  dir.Write("BrightfoldLauncherAssets/bg.png.brightfold.bak", "kept");

  auto done = ClearPatchLeftovers(
      dir.path(), ManifestOf({"BrightfoldSignedState.json", "brightfoldlauncher.JSON",
                              "BrightfoldLauncherAssets/bg.png"}));
  ASSERT_TRUE(done) << done.error().message();
  EXPECT_TRUE(done->empty());
  EXPECT_FALSE(os::Exists(dir.File("BrightfoldSignedState.json")));
  for (const char* kept : {"BrightfoldSignedState.json.brightfold.bak",
                           "BrightfoldLauncher.json.brightfold.tmp",
                           "BrightfoldLauncherAssets/bg.png.brightfold.bak"}) {
    EXPECT_TRUE(os::Exists(dir.File(kept))) << kept;
  }
}

}  // namespace
}  // namespace common
