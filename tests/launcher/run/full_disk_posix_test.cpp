// Writes that fail for lack of space. A child process runs the work with a
// limit on the size of its files, past which write() fails (EFBIG) as it
// would on a full disk; Windows has no such limit, so these tests are
// POSIX only.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "support/contains.h"
#include "support/launcher_fixture.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"

namespace launcher {
namespace {

using testing_support::LauncherFixture;
using testing_support::ReadAll;
using testing_support::RunProgram;
using testing_support::SiblingProgram;
using testing_support::TempDir;

// Every file below dir with its content.
std::map<std::string, std::string> Files(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    out[entry.path().lexically_relative(dir).generic_string()] = ReadAll(entry.path().string());
  }
  return out;
}

using testing_support::Contains;

// The first file too large for the limit is Data/Sound.pak (256 KiB): its
// download fails on every attempt, the old one stays, and no partial or
// backup file is left. Config/Version.ini, before it, is small and applied.
TEST(FullDiskTest, DownloadThatRunsOutOfSpaceKeepsTheOldFile) {
  LauncherFixture f;
  ASSERT_TRUE(f.cms.ready()) << f.cms.failure();
  std::filesystem::create_directories(f.dir().File("Data"));
  f.dir().Write("Data/Sound.pak", "the old sound bank\n");
  auto before = Files(f.dir().path());

  auto r = RunProgram(SiblingProgram("brightfold_test_child"),
                      {"fsize-limit", "100000", "--", "patch", f.dir().path(), f.cms.APIURL()});
  ASSERT_EQ(r.exit_code, 4) << r.out << r.err;
  EXPECT_TRUE(r.out.starts_with("Falló la descarga de Data/Sound.pak\n")) << r.out;
  EXPECT_TRUE(Contains(r.out, std::strerror(EFBIG))) << r.out;

  auto after = Files(f.dir().path());
  EXPECT_EQ(after["Data/Sound.pak"], "the old sound bank\n");
  for (const auto& [path, content] : after) {
    EXPECT_FALSE(Contains(path, ".brightfold.")) << path;
    if (before.count(path) == 0) {
      EXPECT_TRUE(path == "Config/Version.ini" || path == "BrightfoldLauncher_ui.log" ||
                  path == "BrightfoldPatch.lock" || path == "BrightfoldPatchLeftovers.json")
          << path;
    }
  }
  EXPECT_EQ(after["Config/Version.ini"], ReadAll(f.cms.site() + "/client/Config/Version.ini"));
  EXPECT_TRUE(Contains(ReadAll(f.dir().File("BrightfoldLauncher_ui.log")),
                       "PATCH ERROR: Falló la descarga de Data/Sound.pak"));
}

// LauncherOption.if: the old settings stay byte for byte when the new ones
// cannot be written, whether or not there was room for the recovery copy.
TEST(FullDiskTest, DisplaySettingsThatCannotBeWrittenKeepTheOldFile) {
  const std::string old_settings = "DevModeIndex:3\r\nWindowMode:0\r\nID:a\r\nLanguage:1\r\n";
  struct Case {
    const char* name;
    const char* limit;
    bool copy_fits;  // the old file fits in the limit: LauncherOption.if.bak is written
  };
  for (const Case& c : {Case{"no room for anything", "16", false},
                        Case{"room for the copy, not the new settings", "60", true}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.Write("LauncherOption.if", old_settings);
    auto r = RunProgram(SiblingProgram("brightfold_test_child"),
                        {"fsize-limit", c.limit, "--", "display", path});
    ASSERT_EQ(r.exit_code, 4) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, "LauncherOption.if")) << r.out;
    EXPECT_TRUE(Contains(r.out, std::strerror(EFBIG))) << r.out;
    std::map<std::string, std::string> expected = {{"LauncherOption.if", old_settings}};
    if (c.copy_fits) expected["LauncherOption.if.bak"] = old_settings;
    EXPECT_EQ(Files(dir.path()), expected);
  }
}

}  // namespace
}  // namespace launcher
