// brightfold-tool launcher-info: a build's kind, version and configuration
// from its bytes, for either platform's build.

#include <gtest/gtest.h>

#include <string>

#include "common/selfupdate/launcher_build.h"
#include "support/fake_launcher_build.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"

namespace {

using testing_support::ReadAll;
using testing_support::RunResult;
using testing_support::RunTool;
using testing_support::TempDir;

// Each build is written to the same path and passed to launcher-info. Every expected line must
// appear in standard output. Lines ending in "\n" must also end there, so "version: 1.4.0\n" would
// not match a longer version.
TEST(LauncherInfoTest, ReadsEitherPlatformsBuild) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    int exit_code;
    std::vector<std::string> lines;
  };
  // The two real launchers carry 1.3.1 and 1.4.0, and the first has no trailer. The fake Windows
  // build lists its defaulted keys too. A text file exits 1 yet still reports its kind and version
  // as absent.
  const Case cases[] = {
      {"this platform's launcher", ReadAll(testing_support::LauncherProgram()), 0,
       {"version: 1.3.1\n", "configuration: none embedded"}},
      {"the next launcher built from the same tree",
       ReadAll(testing_support::NextLauncherProgram()), 0, {"version: 1.4.0\n"}},
      {"a Windows build with a configuration",
       testing_support::FakeLauncherBuild(common::ExecutableKind::kWindows, "1.5.0",
                                          R"({"api_url":"https://realm.test/api/v1/launcher"})"),
       0,
       {"kind: PE (Windows)\n", "version: 1.5.0\n", "configuration: embedded\n",
        "\"api_url\": \"https://realm.test/api/v1/launcher\"",
        // Keys left at their defaults are shown with them.
        "\"update_public_key\": \"\"", "\"verify_cache\": false", "\"download_connections\": 1\n"}},
      {"not a program", "text\n", 1, {"kind: not an executable\n", "version: (none found)\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = RunTool({"launcher-info", dir.Write("build", c.bytes)});
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    for (const std::string& line : c.lines) EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
  }
}

}  // namespace
