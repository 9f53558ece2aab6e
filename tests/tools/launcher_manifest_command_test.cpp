// brightfold-tool launcher-manifest, run as the operator runs it: what it
// prints is what the launcher accepts, for a build that is what its label
// says and points at a realm.

#include <gtest/gtest.h>

#include <regex>

#include "common/base/json.h"
#include "common/base/sha256.h"
#include "common/config/config.h"
#include "common/selfupdate/launcher_build.h"
#include "common/selfupdate/update_manifest.h"
#include "support/fake_launcher_build.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"

namespace {

using common::ExecutableKind;
using testing_support::FakeLauncherBuild;
using testing_support::LauncherProgram;
using testing_support::NextLauncherProgram;
using testing_support::ReadAll;
using testing_support::RunResult;
using testing_support::RunTool;
using testing_support::TempDir;

// The URL the published builds point at; the tool's summary on standard error echoes it back on
// success.
constexpr const char* kRealmConfig = R"({"api_url": "https://realm.test/api/v1/launcher"})";

// The next launcher (1.4.0) with kRealmConfig embedded, as an operator
// publishes it.
std::string ConfiguredNextLauncher(const TempDir& dir) {
  // Returns the written path in dir. The byte-judging test reads it back and rewrites the bytes as
  // build.exe.
  return dir.Write("BrightfoldLauncher.exe",
                   ReadAll(NextLauncherProgram()) + common::EncodeConfigTrailer(kRealmConfig));
}

// The printed JSON is decoded into LauncherUpdateManifest and passed through
// ValidateLauncherUpdateManifest. Size and hash must cover the configured build's bytes, trailer
// included.
TEST(LauncherManifestCommandTest, PrintsAManifestTheLauncherAccepts) {
  TempDir dir;
  const std::string build = ConfiguredNextLauncher(dir);
  RunResult r = RunTool({"launcher-manifest", "--exe", build, "--version", "1.4.0",
                      "--file-url", "https://cdn.realm.test/launcher/1.4.0/BrightfoldLauncher.exe"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto v = common::json::Parse(r.out);
  ASSERT_TRUE(v) << r.out;
  common::LauncherUpdateManifest m;
  ASSERT_TRUE(common::json::DecodeValue(*v, m, ""));
  EXPECT_TRUE(common::ValidateLauncherUpdateManifest(m));
  EXPECT_EQ(m.Schema, 1);
  EXPECT_EQ(m.Version, "1.4.0");
  EXPECT_EQ(m.FileURL, "https://cdn.realm.test/launcher/1.4.0/BrightfoldLauncher.exe");
  std::string exe = ReadAll(build);
  EXPECT_EQ(m.Size, static_cast<int64_t>(exe.size()));
  EXPECT_EQ(m.SHA256, common::Sha256Hex(exe));
  // The timestamp must be a date, "T", a time to the second, then "Z" or a signed hh:mm offset.
  EXPECT_TRUE(std::regex_match(
      m.GeneratedAt, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))")))
      << m.GeneratedAt;
}

// A version with a suffix, an empty file URL and a missing --file-url all exit 2. The last is
// misuse and prints the usage.
TEST(LauncherManifestCommandTest, RefusesWhatTheLauncherWouldRefuse) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err;
  };
  const Case cases[] = {
      {{"--exe", LauncherProgram(), "--version", "1.4.0-beta", "--file-url", "/l.exe"}, 2,
       "launcher update version inválida: \"1.4.0-beta\""},
      {{"--exe", LauncherProgram(), "--version", "1.4.0", "--file-url", ""}, 2,
       "launcher update sin file_url"},
      {{"--exe", LauncherProgram(), "--version", "1.4.0"}, 2, "usage:"},
  };
  for (const auto& c : cases) {
    // The subcommand goes first, followed by the case's own arguments.
    std::vector<std::string> args = {"launcher-manifest"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = RunTool(args);
    EXPECT_EQ(r.exit_code, c.code) << c.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    // A refusal prints no manifest at all.
    EXPECT_EQ(r.out, "");
  }
}

// The build is read for what it is, whichever platform it was built for:
// the version it was built as must be the label, and its launchers must
// be pointed at the realm unless the defaults are meant.
TEST(LauncherManifestCommandTest, JudgesTheBuildByItsBytes) {
  // The build's summary goes to standard error even on success, so c.err is matched there in every
  // case, while the manifest alone is on standard output.
  TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> extra;
    int code;
    std::string err;  // a part of standard error
  };
  // The 1.3.1 launcher labelled 1.4.0 is refused. A build with no trailer passes only with
  // --allow-default-config. A trailer the launcher refuses fails even with that flag. A fake build
  // with an empty version is an executable carrying no launcher version.
  const Case cases[] = {
      {"the right label", ReadAll(ConfiguredNextLauncher(dir)), {}, 0,
       "version 1.4.0, api_url https://realm.test/api/v1/launcher\n"},
      {"a label above the build", ReadAll(LauncherProgram()) + common::EncodeConfigTrailer(kRealmConfig),
       {}, 2, "is launcher 1.3.1, not 1.4.0:"},
      {"no embedded configuration", ReadAll(NextLauncherProgram()), {}, 2,
       "carries no embedded configuration: its launchers would use BrightfoldLauncher.json "
       "beside them or the defaults (api_url " + common::DefaultConfig().APIURL + ")"},
      {"no embedded configuration, meant", ReadAll(NextLauncherProgram()),
       {"--allow-default-config"}, 0, "version 1.4.0, no embedded configuration\n"},
      {"a configuration the launcher refuses",
       ReadAll(NextLauncherProgram()) + common::EncodeConfigTrailer(R"({"api_url": "realm.test"})"),
       {"--allow-default-config"}, 2,
       "carries an embedded configuration the launcher refuses: "},
      {"not an executable", "not a program", {}, 2,
       "is not a launcher executable (neither a Windows PE nor a Linux ELF program)\n"},
      {"an executable that is no launcher", FakeLauncherBuild(ExecutableKind::kLinux, "", ""), {},
       2, "is not a launcher executable: it carries no launcher version\n"},
      // One of the two is the other platform's build wherever the test runs.
      {"a Windows build", FakeLauncherBuild(ExecutableKind::kWindows, "1.4.0", kRealmConfig), {},
       0, "build: PE (Windows), version 1.4.0, api_url https://realm.test/api/v1/launcher\n"},
      {"a Linux build", FakeLauncherBuild(ExecutableKind::kLinux, "1.4.0", kRealmConfig), {}, 0,
       "build: ELF (Linux), version 1.4.0, api_url https://realm.test/api/v1/launcher\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case overwrites the same build.exe.
    const std::string build = dir.Write("build.exe", c.bytes);
    std::vector<std::string> args = {"launcher-manifest", "--exe", build, "--version", "1.4.0",
                                     "--file-url", "/launcher/files/BrightfoldLauncher.exe"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    RunResult r = RunTool(args);
    EXPECT_EQ(r.exit_code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    // For a refusal only the empty standard output is checked.
    if (c.code != 0) {
      EXPECT_EQ(r.out, "");
      continue;
    }
    auto v = common::json::Parse(r.out);
    ASSERT_TRUE(v) << r.out;
    // Size and hash must be those of exactly the bytes written for this case.
    EXPECT_EQ((*v)["size"], c.bytes.size());
    EXPECT_EQ((*v)["sha256"], common::Sha256Hex(c.bytes));
  }
}

}  // namespace
