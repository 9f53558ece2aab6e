#include "common/patcher/paths.h"

#include <gtest/gtest.h>

#include "common/base/text.h"
#include "common/config/install_layout.h"
#include "common/os/fs_path.h"
#include "common/os/path.h"
#include "common/os/winpath.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"

namespace common {
namespace {

TEST(SafePatchRelativePathTest, NormalisesAcceptedPaths) {
  const struct {
    const char* in;
    const char* want;
  } cases[] = {
      {"Data\\Local\\Item.dat", "Data\\Local\\Item.dat"},
      {"./Data//Local/./Item.dat", "Data\\Local\\Item.dat"},
      {"Data/Local/../Item.dat", "Data\\Item.dat"},
      {"  Data/x.dat \t", "Data\\x.dat"},
      {"\u3000Data/x.dat\u00a0", "Data\\x.dat"},  // Unicode blanks
      {"..Item", "..Item"},
      {"Data/..Item/x", "Data\\..Item\\x"},
      {"Data/", "Data"},
  };
  for (const auto& c : cases) {
    auto r = SafePatchRelativePath(c.in);
    ASSERT_TRUE(r) << c.in << ": " << r.error().message();
    EXPECT_EQ(*r, c.want) << c.in;
  }
}

TEST(SafePatchRelativePathTest, RefusesUnsafePaths) {
  const struct {
    std::string in;
    const char* error;
  } cases[] = {
      {"", "ruta vacía"},
      {" \t ", "ruta vacía"},
      {std::string("Data/\0x", 7), "ruta contiene NUL"},
      {"/Data/x", "ruta absoluta no permitida: /Data/x"},
      {"\\Data\\x", "ruta absoluta no permitida: /Data/x"},
      {"\\\\server\\share\\x", "ruta absoluta no permitida: //server/share/x"},
      {" /x", "ruta absoluta no permitida: /x"},
      {"C:\\x", "ruta con ':' no permitida: C:/x"},
      {"C:x", "ruta con ':' no permitida: C:x"},
      {"Item.dat:stream", "ruta con ':' no permitida: Item.dat:stream"},
      {".", "ruta fuera del cliente: ."},
      {"./", "ruta fuera del cliente: ./"},
      {"Data/..", "ruta fuera del cliente: Data/.."},
      {"..", "ruta fuera del cliente: .."},
      {"../x", "ruta fuera del cliente: ../x"},
      {"Data\\..\\..\\x", "ruta fuera del cliente: Data/../../x"},
      // The clean form would start or end with a blank that every later
      // reading trims: "Data/x " and " x" are not the names checked.
      {"Data/x \\", "ruta con espacios en los extremos: Data/x /"},
      {"./ x", "ruta con espacios en los extremos: ./ x"},
      {"Data/.. /", "ruta con espacios en los extremos: Data/.. /"},
  };
  for (const auto& c : cases) {
    auto r = SafePatchRelativePath(c.in);
    ASSERT_FALSE(r) << c.in << " gave " << *r;
    EXPECT_EQ(r.error().message(), c.error) << c.in;
  }
}

// No client file is named with a control character (Windows allows none),
// and one in a path would reach the operator's terminal and the log: an
// escape sequence, or a line feed that forges a second path in a list. The
// error shows the path escaped; blanks at the ends are trimmed as before.
TEST(SafePatchRelativePathTest, RefusesControlCharacters) {
  const struct {
    std::string in;
    const char* error;
  } cases[] = {
      {"Data/x\x1b]0;owned\x07.dat",
       "ruta con caracteres de control no permitida: Data/x\\x1b]0;owned\\x07.dat"},
      {"Data/a.dat\nData/b.dat", "ruta con caracteres de control no permitida: Data/a.dat\\nData/b.dat"},
      {"a\tb", "ruta con caracteres de control no permitida: a\\tb"},
      {"a\rb", "ruta con caracteres de control no permitida: a\\rb"},
      {"a\x7f", "ruta con caracteres de control no permitida: a\\x7f"},
      {"a\u009b2J", "ruta con caracteres de control no permitida: a\\u009b2J"},  // C1 CSI
      // Before the other checks, whose errors quote the path as it is.
      {"/\x1b[2J", "ruta con caracteres de control no permitida: /\\x1b[2J"},
      {"C:\x1b", "ruta con caracteres de control no permitida: C:\\x1b"},
  };
  for (const auto& c : cases) {
    auto r = SafePatchRelativePath(c.in);
    ASSERT_FALSE(r) << c.in << " gave " << *r;
    EXPECT_EQ(r.error().message(), c.error) << c.in;
  }
  EXPECT_EQ(*SafePatchRelativePath("\tData/x.dat\r\n"), "Data\\x.dat");
  EXPECT_EQ(*SafePatchRelativePath("Data/\u00e9\u2028.dat"), "Data\\\u00e9\u2028.dat");
}

class PatchTargetPathTest : public ::testing::Test {
 protected:
  // The root's absolute form, spelt as the file functions get it.
  std::string Root() const { return winpath::ToNative(*winpath::FullPath(dir_.path())); }
  std::string Under(std::initializer_list<std::string_view> parts) const {
    std::string out = Root();
    for (auto p : parts) out = os::JoinPath(out, p);
    return out;
  }
  testing_support::TempDir dir_;
};

TEST_F(PatchTargetPathTest, MapsInsideTheRoot) {
  EXPECT_EQ(*PatchTargetPath(dir_.path(), "Data/Item.dat"), Under({"Data", "Item.dat"}));
  EXPECT_EQ(*PatchTargetPath(dir_.path(), "Data\\Local\\..\\Item.dat"), Under({"Data", "Item.dat"}));
  // What the file system will use: the trailing dot and blank are gone.
  EXPECT_EQ(*PatchTargetPath(dir_.path(), "Data/Item.dat. ."), Under({"Data", "Item.dat"}));
  EXPECT_EQ(*PatchTargetPath(dir_.path() + "/", "a"), Under({"a"}));
}

TEST_F(PatchTargetPathTest, RelativeRootIsTakenFromTheCurrentFolder) {
  std::string cwd = winpath::ToNative(*winpath::FullPath("."));
  EXPECT_EQ(*PatchTargetPath("client", "Data/x.dat"),
            os::JoinPath(os::JoinPath(os::JoinPath(cwd, "client"), "Data"), "x.dat"));
}

TEST_F(PatchTargetPathTest, RefusesWhatTheSystemLeadsOutOfTheRoot) {
  // Each passes the lexical check, but the full-path conversion turns "..."
  // into ".." or into nothing.
  for (const char* p : {".../x", "...", ". .", "Data/..../..../x"}) {
    auto r = PatchTargetPath(dir_.path(), p);
    ASSERT_FALSE(r) << p << " gave " << *r;
    EXPECT_EQ(r.error().message(), std::string("ruta fuera del cliente: ") + p);
  }
  // A device name has no path inside the folder at all.
  auto device = PatchTargetPath(dir_.path(), "Data/con.txt");
  ASSERT_FALSE(device);
  EXPECT_TRUE(device.error().message().starts_with("Rel: can't make \\\\.\\con relative to"))
      << device.error().message();
  // The lexical errors come first, unchanged.
  EXPECT_EQ(PatchTargetPath(dir_.path(), "../x").error().message(),
            "ruta fuera del cliente: ../x");
  EXPECT_EQ(PatchTargetPath(dir_.path(), "  ").error().message(), "ruta vacía");
}

TEST(IsProtectedPatchPathTest, WholePathRuleWithCaseFolding) {
  const struct {
    const char* path;
    bool is_protected;
  } cases[] = {
      {"BrightfoldLauncher.EXE", true},
      {"brightfoldlauncher_x86.exe", true},
      {"BrightfoldLauncherConfig.exe", true},
      {"BrightfoldLauncherConfig_x86.exe", true},
      {"BrightfoldLauncher.json", true},
      {"BrightfoldDisplay.json", true},
      {"brightfoldpatch.LOCK", true},
      {"BrightfoldSignedState.json", true},
      {"brightfoldVerifyCache.JSON", true},
      {"BrightfoldInstalled.json", true},
      {"brightfoldinstalled.JSON. ", true},
      {"BrightfoldPatchLeftovers.json", true},
      {"BRIGHTFOLDSIGNEDSTATE.JSON.", true},
      {"BrightfoldLauncher_ui.log", true},
      {"BrightfoldLauncher_UI.log.1", true},  // the log's older lines
      {"BrightfoldLauncherConfig_crash.log", true},
      {"LAUNCHEROPTION.IF", true},
      {"LauncherOption.if.bak", true},
      {"Data/x.dat.brightfold.tmp", true},
      {"Data/x.dat.Brightfold.Part", true},
      {"Data\\x.dat.BRIGHTFOLD.BAK", true},
      {"Data/x.pak.brightfold.idx", true},
      {"Data/x.brightfold.part.dat", false},
      // The self-update's staged download and backup of the executable.
      {"BrightfoldLauncher.exe.brightfold.new", true},
      {"BrightfoldLauncher.exe.BRIGHTFOLD.OLD", true},
      {"Tools/x.Brightfold.New", true},
      {"Data/x.brightfold.old.dat", false},
      {"Data/x.brightfold.newer", false},
      {"BrightfoldLauncherAssets/bg.png", true},
      {"./BrightfoldLauncherAssets//sub/bg.png", true},
      {"_backup_launcher_2024/old.exe", true},
      {"_BACKUP_LAUNCHER_x", true},
      {"Data/../BrightfoldLauncher.exe", true},
      // Thirty dots climb like "..", one conversion pass per dot.
      {"Data/............................../BrightfoldLauncher.exe", true},
      {"", true},
      {"../x", true},
      {"C:/x", true},
      {"Tools/BrightfoldLauncher.exe", false},
      {"Data/Item.dat", false},
      {"Data/LauncherOption.if", false},
      {"Data/BrightfoldSignedState.json", false},
      {"Data/BrightfoldInstalled.json", false},
      {"Data/_backup_launcher_x", false},
      {"..Item", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsProtectedPatchPath(c.path), c.is_protected) << c.path;
  EXPECT_TRUE(IsProtectedPatchPath("Data/" + std::string(100, '.') + "/x.dat"))
      << "a name whose conversion never settles is not written at all";
}

// The assets folder itself, however written, and the launcher executable of
// the platform the patcher runs on.
TEST(IsProtectedPatchPathTest, AssetsFolderAndThisPlatformsLauncher) {
  const std::string launcher =
      os::PathToUtf8(os::PathFromUtf8(testing_support::LauncherProgram()).filename());
  const struct {
    std::string path;
    bool is_protected;
  } cases[] = {
      {"BrightfoldLauncherAssets", true},
      {"brightfoldlauncherassets/", true},
      {"BrightfoldLauncherAssets.", true},
      {"./BrightfoldLauncherAssets . ", true},
      {"Data/../BRIGHTFOLDLAUNCHERASSETS", true},
      {"Data/BrightfoldLauncherAssets", false},
      {"BrightfoldLauncherAssets2", false},
      {launcher, true},
      {launcher + ".", true},
      {"Tools/" + launcher, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsProtectedPatchPath(c.path), c.is_protected) << c.path;
}

// Every name the launcher owns is out of a manifest's reach as its kind says,
// whatever letter case the manifest writes it in, and only as its kind says:
// a file at the root (also as the folder of a path, or with the dot Windows
// drops), a folder with everything below it, a prefix at the start and a
// suffix at the end of any path.
TEST(LauncherOwnedFilesTest, EveryEntryIsProtectedAsItsKindSays) {
  for (const LauncherOwnedFile& entry : kLauncherOwnedFiles) {
    const std::string name(entry.name);
    SCOPED_TRACE(name);
    std::vector<std::string> covered = {name, UnicodeUpper(name)};
    std::vector<std::string> not_covered;
    switch (entry.kind) {
      case LauncherFileKind::kFile:
        covered.insert(covered.end(), {name + ".", name + "/x.dat"});
        not_covered = {"Data/" + name, name + "x"};
        break;
      case LauncherFileKind::kFolder:
        covered.insert(covered.end(), {name + ".", name + "/x.dat", name + "/Sub/y.dat"});
        not_covered = {"Data/" + name, name + "x"};
        break;
      case LauncherFileKind::kPrefix:
        covered.insert(covered.end(), {name + "x", name + ".bak", name + "x/y.dat"});
        not_covered = {"Data/" + name, "x" + name};
        break;
      case LauncherFileKind::kSuffix:
        covered = {"x" + name, "Data/x" + UnicodeUpper(name), "Data/x" + name + "/y.dat"};
        not_covered = {"x" + name + "x"};
        break;
    }
    for (const std::string& path : covered) EXPECT_TRUE(IsProtectedPatchPath(path)) << path;
    for (const std::string& path : not_covered) EXPECT_FALSE(IsProtectedPatchPath(path)) << path;
  }
}

// Every file the launcher keeps beside itself is an entry of the table.
TEST(LauncherOwnedFilesTest, TheInstallLayoutIsProtected) {
  const InstallLayout layout =
      LayoutForExecutable(os::JoinPath("client", std::string(kLauncherExecutableName)));
  for (const std::string* file :
       {&layout.Executable, &layout.ConfigFile, &layout.UILog, &layout.LauncherOption,
        &layout.DisplayPrefs, &layout.AssetsDir, &layout.SignedState, &layout.VerifyCache}) {
    ASSERT_TRUE(file->starts_with(layout.Dir)) << *file;
    const std::string name = file->substr(layout.Dir.size() + 1);
    EXPECT_TRUE(IsProtectedPatchPath(name)) << name;
  }
  EXPECT_TRUE(IsProtectedPatchPath(std::string(kUILogFileName) + ".1")) << "the rotated log";
  EXPECT_TRUE(IsProtectedPatchPath(PlatformLauncherExecutableName()));
}

// Every leading folder is judged as a whole path is: a manifest that makes a
// folder at a launcher-owned name (a download file, the staged launcher, a
// record) leaves the launcher unable to write its own file there, whatever
// manifest comes later. The folder's name is the one the file system makes
// of it: Windows drops the trailing dots and blanks of a folder it creates.
TEST(IsProtectedPatchPathTest, LeadingFoldersAreJudgedAsWholePaths) {
  const std::string launcher =
      os::PathToUtf8(os::PathFromUtf8(testing_support::LauncherProgram()).filename());
  const struct {
    std::string path;
    bool is_protected;
  } cases[] = {
      {"StartGame.txt.brightfold.tmp/x", true},
      {"Data/x.dat.brightfold.part/y/z", true},
      {"Data/x.dat.Brightfold.Bak/y", true},
      {"Data/x.pak.brightfold.idx/y", true},
      {"BrightfoldLauncher.exe.brightfold.new/x", true},
      {launcher + ".brightfold.new/x", true},
      {launcher + ".BRIGHTFOLD.OLD/x", true},
      {launcher + "/x", true},
      {"BrightfoldSignedState.json/x", true},
      {"BrightfoldSelfUpdate.json/x", true},
      {"BrightfoldLauncher.json/x", true},
      {"BrightfoldLauncher_ui.log/x", true},
      {"BrightfoldLauncher_ui.log.1/x", true},
      {"BrightfoldVerifyCache.json/x", true},
      {"BrightfoldPatchLeftovers.json/x", true},
      {"brightfoldpatch.lock/x/y", true},
      {"LauncherOption.if/x", true},
      {"brightfoldsignedstate.json./x", true},
      {"BrightfoldSignedState.json ./x", true},
      {"BrightfoldSignedState.json../x", true},
      {"BRIGHTFOLDSELFUPDATE.JSON . ./x/y", true},
      {"Data/x.dat.brightfold.tmp./y", true},
      {"Data/x.dat.brightfold.tmp /y", true},
      {"Data/../BrightfoldVerifyCache.json/x", true},
      {"Data/x/../../BrightfoldSignedState.json/x", true},
      // The same names deeper down, or with more to them, are the game's.
      {"Data/BrightfoldSignedState.json/x", false},
      {"BrightfoldSignedState.json2/x", false},
      {"Data/x.brightfold.tmpl/y", false},
      {"Data/x.brightfold.old.d/y", false},
      {"Data/x.brightfold.tmp.d/y", false},
      {"Tools/" + launcher + "/x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsProtectedPatchPath(c.path), c.is_protected) << c.path;
  // Linear in the path's length: every leading folder is looked at once.
  std::string deep;
  for (int i = 0; i < 20000; ++i) deep += "abcdefgh . /";
  EXPECT_FALSE(IsProtectedPatchPath(deep + "x.dat"));
  EXPECT_TRUE(IsProtectedPatchPath(deep + "x.dat.brightfold.tmp/y"));
}

// Windows drops trailing dots and blanks of names and resolves the "..." that
// remain, so these land on protected files although they do not read so.
TEST(IsProtectedPatchPathTest, JudgesTheNameTheFileSystemWillUse) {
  const struct {
    const char* path;
    bool is_protected;
  } cases[] = {
      {"BrightfoldLauncher.exe.", true},
      {"BrightfoldLauncher.exe . .", true},
      {"brightfoldlauncher.json .", true},
      {"LauncherOption.if.", true},
      {"BrightfoldLauncherAssets./bg.png", true},
      {"Data/.../BrightfoldLauncher.exe", true},
      {"Data/x.brightfold.tmp.", true},
      {"Data/x.brightfold.part .", true},
      {"BrightfoldLauncher.exe.brightfold.new . .", true},
      {"Data/x.BRIGHTFOLD.OLD.", true},
      {"...", true},         // the client folder itself
      {".../x", true},       // outside it
      {"Data/NUL.dat", true},  // a device, not a file
      {"Data/Item.dat.", false},
      {"Tools./BrightfoldLauncher.exe", false},
      {"Data/COM0", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsProtectedPatchPath(c.path), c.is_protected) << c.path;
}

}  // namespace
}  // namespace common
