// brightfold-tool launcher-manifest, run as the operator runs it: what it
// prints is what the launcher accepts.

#include <gtest/gtest.h>

#include <regex>

#include "common/base/json.h"
#include "common/base/sha256.h"
#include "common/config/request_timeout.h"
#include "common/selfupdate/launcher_download.h"
#include "common/selfupdate/native_executable.h"
#include "common/selfupdate/update_manifest.h"
#include "common/selfupdate/update_manifest_fetch.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"

namespace {

using testing_support::LauncherProgram;
using testing_support::ReadAll;
using testing_support::RunResult;
using testing_support::RunTool;
using testing_support::TempDir;

TEST(LauncherManifestCommandTest, PrintsAManifestTheLauncherAccepts) {
  RunResult r = RunTool({"launcher-manifest", "--exe", LauncherProgram(), "--version", "1.4.0",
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
  std::string exe = ReadAll(LauncherProgram());
  EXPECT_EQ(m.Size, static_cast<int64_t>(exe.size()));
  EXPECT_EQ(m.SHA256, common::Sha256Hex(exe));
  EXPECT_TRUE(std::regex_match(
      m.GeneratedAt, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))")))
      << m.GeneratedAt;
}

TEST(LauncherManifestCommandTest, RefusesWhatTheLauncherWouldRefuse) {
  TempDir dir;
  std::string notes = dir.Write("notes.exe", "not a program");
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err;
  };
  const Case cases[] = {
      {{"--exe", LauncherProgram(), "--version", "1.4.0-beta", "--file-url", "/l.exe"}, 2,
       "launcher update version inválida: \"1.4.0-beta\""},
      {{"--exe", notes, "--version", "1.4.0", "--file-url", "/l.exe"}, 2,
       common::NotNativeExecutableError().message()},
      {{"--exe", LauncherProgram(), "--version", "1.4.0", "--file-url", ""}, 2,
       "launcher update sin file_url"},
      {{"--exe", LauncherProgram(), "--version", "1.4.0"}, 2, "usage:"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"launcher-manifest"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = RunTool(args);
    EXPECT_EQ(r.exit_code, c.code) << c.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
