#include "common/patcher/paths.h"

#include <gtest/gtest.h>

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
