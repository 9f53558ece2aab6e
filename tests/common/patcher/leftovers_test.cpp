#include "common/patcher/leftovers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "common/base/sha256.h"
#include "common/os/file.h"
#include "common/os/file_info.h"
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

using Actions = std::vector<std::pair<std::string, std::string>>;

Actions ActionsOf(const std::vector<PatchLeftover>& leftovers) {
  Actions out;
  for (const auto& l : leftovers) out.emplace_back(l.path, l.action);
  return out;
}

const char kRecord[] = "BrightfoldPatchLeftovers.json";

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
  // A backup whose file no entry names any more: put back all the same, as
  // the only copy of what the player had there.
  dir.Write("notes.txt.brightfold.bak", "the player's notes");

  auto done = ClearPatchLeftovers(dir.path(), ManifestOf({"Data/a.pak", "b.txt", "c.txt", "d.txt"}));
  ASSERT_TRUE(done) << done.error().message();
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& l : *done) got.emplace_back(l.path, l.action);
  const std::vector<std::pair<std::string, std::string>> want = {
      {"Data/a.pak", "restored from .brightfold.bak"},
      {"Data/a.pak", "removed .brightfold.tmp"},
      {"b.txt", "removed .brightfold.bak"},
      {"c.txt", "removed .brightfold.tmp"},
      {"notes.txt", "restored from .brightfold.bak"},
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
  EXPECT_EQ(ReadAll(dir.File("notes.txt")), "the player's notes");
  EXPECT_FALSE(os::Exists(dir.File("notes.txt.brightfold.bak")));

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

// A folder where a working file of an entry belongs (what a manifest that
// used the name as a folder left): an empty one goes; one with something in
// it is left where it is, said, and never ends the run, so that the honest
// manifest still repairs every other file, this run and every later one. A
// backup folder is never moved into the file's place.
TEST(ClearPatchLeftoversTest, FoldersAtWorkingFileNamesNeverEndTheRun) {
  TempDir dir;
  dir.Write("StartGame.txt", "game");
  dir.Write("StartGame.txt.brightfold.tmp/x", "planted");
  ASSERT_TRUE(os::MakeDirs(dir.File("Data/a.pak.brightfold.tmp")));
  ASSERT_TRUE(os::MakeDirs(dir.File("Data/a.pak.brightfold.part")));
  dir.Write("b.txt.brightfold.bak/old", "planted");
  ASSERT_TRUE(os::MakeDirs(dir.File("c.txt.brightfold.bak")));
  const PatchManifest m = ManifestOf({"StartGame.txt", "Data/a.pak", "b.txt", "c.txt"});

  auto done = ClearPatchLeftovers(dir.path(), m);
  ASSERT_TRUE(done) << done.error().message();
  const Actions want = {
      {"StartGame.txt", "left folder .brightfold.tmp in place (not empty)"},
      {"Data/a.pak", "removed empty folder .brightfold.tmp"},
      {"Data/a.pak", "removed empty folder .brightfold.part"},
      {"b.txt", "left folder .brightfold.bak in place (not empty)"},
      {"c.txt", "removed empty folder .brightfold.bak"},
  };
  EXPECT_EQ(ActionsOf(*done), want);
  EXPECT_EQ(ReadAll(dir.File("StartGame.txt.brightfold.tmp/x")), "planted");
  EXPECT_EQ(ReadAll(dir.File("b.txt.brightfold.bak/old")), "planted");
  EXPECT_FALSE(os::Exists(dir.File("b.txt")));
  EXPECT_FALSE(os::Exists(dir.File("c.txt")));
  for (const char* gone : {"Data/a.pak.brightfold.tmp", "Data/a.pak.brightfold.part",
                           "c.txt.brightfold.bak"}) {
    EXPECT_FALSE(os::Exists(dir.File(gone))) << gone;
  }

  auto again = ClearPatchLeftovers(dir.path(), m);
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_EQ(ActionsOf(*again), (Actions{want[0], want[3]}));
}

// The working files of paths no current entry names (a file the manifest
// dropped or renamed) go too, wherever they lie: without a record of where
// the launcher left them (the first start of this version), the client
// folder is walked once. Only names ending in the patch's own suffixes are
// touched, never those beside the launcher's own files; a backup whose file
// is missing is put back as the only copy.
TEST(ClearPatchLeftoversTest, RemovesWorkingFilesNoEntryOwns) {
  TempDir dir;
  const PatchFile current{"Data/current.pak", 10, Sha256Hex("0123456789")};
  dir.Write("Data/current.pak.brightfold.tmp", "01234");
  dir.Write("Data/current.pak.brightfold.part", EncodePartialRecord({10, current.SHA256, ""}));
  // Kept partials of two releases ago: a file since renamed, one dropped.
  dir.Write("Old/renamed.pak.brightfold.tmp", std::string(4096, 'r'));
  dir.Write("Old/renamed.pak.brightfold.part", EncodePartialRecord({8192, current.SHA256, ""}));
  dir.Write("Data/Deep/er/dropped.dat.brightfold.tmp", "dropped");
  dir.Write("Data/gone.dat.brightfold.bak", "the only copy");
  dir.Write("Data/kept.dat", "new");
  dir.Write("Data/kept.dat.brightfold.bak", "old");
  // Not the patch's working files.
  const std::vector<std::string> others = {
      "Data/notes.brightfold.tmp.txt",
      "Data/x.pak.brightfold.idx",
      "Data/x.pak",
      "BrightfoldLauncherAssets/bg.png.brightfold.tmp",
      "BrightfoldSignedState.json.brightfold.bak",
      "BrightfoldDisplay.json.3.brightfold.tmp",  // a write of the window's settings
  };
  for (const std::string& name : others) dir.Write(name, "keep");

  PatchManifest m;
  m.Files = {current};
  auto done = ClearPatchLeftovers(dir.path(), m);
  ASSERT_TRUE(done) << done.error().message();
  const Actions want = {
      {"Data/current.pak", "kept .brightfold.tmp (5 of 10 bytes)"},
      {"Data/Deep/er/dropped.dat", "removed .brightfold.tmp"},
      {"Data/gone.dat", "restored from .brightfold.bak"},
      {"Data/kept.dat", "removed .brightfold.bak"},
      {"Old/renamed.pak", "removed .brightfold.tmp"},
      {"Old/renamed.pak", "removed .brightfold.part"},
  };
  EXPECT_EQ(ActionsOf(*done), want);
  EXPECT_EQ(ReadAll(dir.File("Data/current.pak.brightfold.tmp")), "01234");
  EXPECT_EQ(ReadAll(dir.File("Data/gone.dat")), "the only copy");
  EXPECT_EQ(ReadAll(dir.File("Data/kept.dat")), "new");
  for (const char* gone : {"Old/renamed.pak.brightfold.tmp", "Old/renamed.pak.brightfold.part",
                           "Data/Deep/er/dropped.dat.brightfold.tmp", "Data/gone.dat.brightfold.bak",
                           "Data/kept.dat.brightfold.bak"}) {
    EXPECT_FALSE(os::Exists(dir.File(gone))) << gone;
  }
  for (const std::string& name : others) EXPECT_EQ(ReadAll(dir.File(name)), "keep") << name;
  EXPECT_TRUE(os::Exists(dir.File(kRecord)));
}

// Once the record exists it says where the working files may be, and the
// folder is not walked again: a kept partial of an entry the next manifest
// drops goes, a stray file the launcher never made is not even looked for.
// A record that is missing, damaged or in the way of a folder only costs one
// walk, never a lost file or a failed run.
TEST(ClearPatchLeftoversTest, TheRecordSaysWhereToLook) {
  const PatchFile a{"Data/a.pak", 10, Sha256Hex("0123456789")};
  const PatchFile b{"Data/b.pak", 10, Sha256Hex("9876543210")};
  const struct {
    const char* name;
    std::function<void(TempDir&)> spoil;  // nullptr: the record as the run left it
    bool walked;
  } cases[] = {
      {"as left", nullptr, false},
      {"missing", [](TempDir& d) { ASSERT_TRUE(os::Remove(d.File(kRecord))); }, true},
      {"damaged", [](TempDir& d) { d.Write(kRecord, "{\"paths\": [\"Data/a.p"); }, true},
      {"of another form", [](TempDir& d) { d.Write(kRecord, "[1, 2]"); }, true},
      {"an empty folder",
       [](TempDir& d) {
         ASSERT_TRUE(os::Remove(d.File(kRecord)));
         ASSERT_TRUE(os::MakeDirs(d.File(kRecord)));
       },
       true},
      {"a folder with a file",
       [](TempDir& d) {
         ASSERT_TRUE(os::Remove(d.File(kRecord)));
         d.Write(std::string(kRecord) + "/x", "planted");
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("Data/a.pak.brightfold.tmp", "01234");
    dir.Write("Data/a.pak.brightfold.part", EncodePartialRecord({10, a.SHA256, ""}));
    PatchManifest first;
    first.Files = {a};
    auto kept = ClearPatchLeftovers(dir.path(), first);
    ASSERT_TRUE(kept) << kept.error().message();
    ASSERT_EQ(ActionsOf(*kept), (Actions{{"Data/a.pak", "kept .brightfold.tmp (5 of 10 bytes)"}}));

    dir.Write("Stray/x.dat.brightfold.tmp", "not the launcher's doing");
    if (c.spoil) c.spoil(dir);
    PatchManifest next;
    next.Files = {b};
    auto done = ClearPatchLeftovers(dir.path(), next);
    ASSERT_TRUE(done) << done.error().message();
    Actions want = {{"Data/a.pak", "removed .brightfold.tmp"},
                    {"Data/a.pak", "removed .brightfold.part"}};
    if (c.walked) want.push_back({"Stray/x.dat", "removed .brightfold.tmp"});
    Actions got = ActionsOf(*done);
    if (std::string(c.name) == "a folder with a file") {
      // Said in the log, and walked again at every start.
      ASSERT_FALSE(got.empty());
      EXPECT_EQ(got.back().first, kRecord);
      EXPECT_TRUE(got.back().second.starts_with(
          "not written (the next start looks everywhere): hay una carpeta en "))
          << got.back().second;
      got.pop_back();
    }
    EXPECT_EQ(got, want);
    EXPECT_FALSE(os::Exists(dir.File("Data/a.pak.brightfold.tmp")));
    EXPECT_EQ(os::Exists(dir.File("Stray/x.dat.brightfold.tmp")), !c.walked);
    if (std::string(c.name) == "a folder with a file") {
      EXPECT_EQ(ReadAll(dir.File(std::string(kRecord) + "/x")), "planted");
    }
  }
}

}  // namespace
}  // namespace common
