// The command-line conventions of the operator programs: --help prints the
// command's usage on standard output and exits 0, --version prints the
// version, and misuse exits 2 with the usage on standard error.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/base/version.h"
#include "support/subprocess.h"

namespace {

using testing_support::RunProgram;
using testing_support::RunTool;
using testing_support::SiblingProgram;

// Each case must exit 0, print a usage that contains the expected text on standard output, and
// leave standard error empty. The sync client case shows that -h still wins after other valid
// options, and that the help it prints is sync's.
TEST(ToolCommandLineTest, HelpOnEveryCommandPrintsItsUsage) {
  struct Case {
    std::vector<std::string> args;
    const char* usage;  // what the usage line names
  };
  // The expected text is matched with find, so a usage block that lists several forms still passes
  // as long as one of them contains it.
  const Case cases[] = {
      {{"--help"}, "brightfold-tool <command>"},
      {{"-h"}, "brightfold-tool <command>"},
      {{"config", "--help"}, "brightfold-tool config show"},
      {{"config", "embed", "-h"}, "brightfold-tool config embed"},
      {{"cms", "check", "--help"}, "brightfold-tool cms check"},
      {{"manifest", "--help"}, "brightfold-tool manifest DIR"},
      {{"verify", "--help"}, "brightfold-tool verify DIR"},
      {{"sync", "--help"}, "brightfold-tool sync DIR"},
      {{"sync", "client", "--manifest", "m.json", "-h"}, "brightfold-tool sync DIR"},
      {{"launcher-manifest", "--help"}, "brightfold-tool launcher-manifest"},
  };
  for (const auto& c : cases) {
    // The trace joins the first and last argument. For {"config","embed","-h"} it reads "config
    // -h", which is enough to tell the cases apart in a failure.
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    auto r = RunTool(c.args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find(c.usage), std::string::npos) << r.out;
    EXPECT_TRUE(r.err.empty()) << r.err;
  }
}

// The cases are no arguments, an unknown command, an unknown option, --connections set to 9 and
// then to 0 with everything else valid, an unknown config show option, and manifest without its
// DIR.
TEST(ToolCommandLineTest, MisuseExitsTwoWithTheUsageOnStandardError) {
  const std::vector<std::string> cases[] = {
      {},
      {"frobnicate"},
      {"sync", "--no-such-option"},
      {"sync", "c", "--manifest", "m.json", "--files-base", "http://127.0.0.1:1/", "--connections",
       "9"},
      {"sync", "c", "--manifest", "m.json", "--files-base", "http://127.0.0.1:1/", "--connections",
       "0"},
      {"config", "show", "--nope"},
      {"manifest"},
  };
  for (const auto& args : cases) {
    auto r = RunTool(args);
    // The empty case has no args[0], so the failure message falls back to an empty string.
    EXPECT_EQ(r.exit_code, 2) << (args.empty() ? "" : args[0]);
    EXPECT_NE(r.err.find("usage: brightfold-tool"), std::string::npos) << r.err;
    // On misuse all text goes to standard error, and standard output must stay empty.
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
}

// Both programs must print their name, one space, the shared LauncherVersion and a newline. The
// server is located beside the tool through SiblingProgram.
TEST(ToolCommandLineTest, VersionOfBothPrograms) {
  auto tool = RunTool({"--version"});
  EXPECT_EQ(tool.exit_code, 0);
  EXPECT_EQ(tool.out, "brightfold-tool " + std::string(common::LauncherVersion) + "\n");

  auto cms = RunProgram(SiblingProgram("brightfold-cms"), {"--version"});
  EXPECT_EQ(cms.exit_code, 0);
  // The server writes its console in text mode: CR LF on Windows.
  std::erase(cms.out, '\r');
  EXPECT_EQ(cms.out, "brightfold-cms " + std::string(common::LauncherVersion) + "\n");

  // The server's help is checked only for exit 0 and its usage line on standard output.
  auto help = RunProgram(SiblingProgram("brightfold-cms"), {"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("usage: brightfold-cms"), std::string::npos) << help.out;
}

}  // namespace
