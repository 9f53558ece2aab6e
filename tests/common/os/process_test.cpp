/*
 * Tests the process helpers: Windows argument quoting and command-line building, StartProcess
 * passing arguments and a working folder to a helper program that writes them to a JSON record,
 * the start failures it reports, WaitForProcess outcomes, and the temporary folder and process id.
 * The helper is found beside the test binary and takes a mode word such as record or sleep.
 */
#include "common/os/process.h"

#include <gtest/gtest.h>

#include "common/base/json.h"
#include "common/base/text.h"
#include "common/os/file.h"
#include "common/os/file_info.h"
#include "common/os/path.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace common::os {
namespace {

using testing_support::ReadAll;
using testing_support::SiblingProgram;
using testing_support::TempDir;
using testing_support::WaitUntil;

std::string ChildProgram() { return SiblingProgram("brightfold_test_child"); }

TEST(ProcessTest, QuoteWindowsArgFollowsTheCommandLineRules) {
  struct Case {
    const char* arg;
    const char* want;
  };
  // An empty argument becomes a pair of quotes so it still counts as one, a space or tab forces
  // quoting, and non-ASCII text like ñandú passes unchanged.
  const Case cases[] = {
      {"plain", "plain"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"tab\there", "\"tab\there\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"C:\\dir\\file.exe", "C:\\dir\\file.exe"},  // backslashes alone are literal
      {"C:\\my dir\\", "\"C:\\my dir\\\\\""},      // doubled before the closing quote
      {"a\\\"b", "\"a\\\\\\\"b\""},                // a\"b: 2n+1 backslashes before a quote
      {"ñandú", "ñandú"},
  };
  for (const auto& c : cases) EXPECT_EQ(QuoteWindowsArg(c.arg), c.want) << c.arg;
  // The program path is quoted because of its space, while a plain flag like --x stays bare.
  EXPECT_EQ(WindowsCommandLine("C:\\Program Files\\B.exe", {"--x", "a b"}),
            "\"C:\\Program Files\\B.exe\" --x \"a b\"");
}

// The arguments arrive exactly as given (the Windows build quotes them into
// one command line that the child splits again) and the child runs in the
// given working folder.
TEST(ProcessTest, StartProcessDeliversArgumentsAndWorkingFolder) {
  TempDir dir;
  std::string work = dir.File("work dir ñ");
  ASSERT_TRUE(MakeDirs(work));
  std::string record = dir.File("record.json");
  // Each entry is one quoting could distort: an empty one, an inner quote, a trailing backslash,
  // backslashes before a quote, non-ASCII text, a tab and a flag-like word.
  std::vector<std::string> args = {"record",      record,         "",
                                   "two words",   "quote\"inside", "trailing\\",
                                   "back\\\\\"q", "ünïcode ñ",     "tab\there",
                                   "--self-update-helper"};

  ProcessStart start;
  start.program = ChildProgram();
  start.args = args;
  start.working_dir = work;
  start.hidden_window = true;
  auto pid = StartProcess(start);
  ASSERT_TRUE(pid) << pid.error().message();
  EXPECT_GT(*pid, 0);

  // The child writes the record on its own, so the test polls until the file parses as JSON, which
  // a half-written record would not.
  ASSERT_TRUE(WaitUntil([&] { return json::Parse(ReadAll(record)).has_value(); }));
  auto got = json::Parse(ReadAll(record));
  EXPECT_EQ(got->at("args").get<std::vector<std::string>>(), args);
  std::string cwd = got->at("cwd").get<std::string>();
  // Compared ignoring ASCII case, so a folder reported with different letter case still matches.
  EXPECT_TRUE(EqualFoldAscii(cwd, work)) << cwd << " vs " << work;
}

TEST(ProcessTest, StartProcessReportsWhatCannotStart) {
  TempDir dir;
  ProcessStart missing;
  missing.program = dir.File("no-such-program");
  auto r = StartProcess(missing);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message().find("no-such-program"), std::string::npos)
      << r.error().message();

  ProcessStart not_a_program;
  not_a_program.program = dir.Write("notes.txt", "just text\n");
  // Marked executable, the plain text file still has no loadable program in it, and StartProcess
  // must report that.
  ASSERT_TRUE(MakeExecutable(not_a_program.program));
  EXPECT_FALSE(StartProcess(not_a_program));

  ProcessStart bad_folder;
  bad_folder.program = ChildProgram();
  bad_folder.args = {"sleep", "0"};
  bad_folder.working_dir = dir.File("no-such-folder");
  EXPECT_FALSE(StartProcess(bad_folder));
}

TEST(ProcessTest, WaitForProcessSeesTheEndOfAnyProcess) {
  ProcessStart start;
  start.program = ChildProgram();
  start.args = {"sleep", "300"};
  auto short_lived = StartProcess(start);
  ASSERT_TRUE(short_lived);
  EXPECT_EQ(WaitForProcess(*short_lived, std::chrono::seconds(60)), WaitOutcome::kExited);

  start.args = {"sleep", "3000"};
  auto long_lived = StartProcess(start);
  ASSERT_TRUE(long_lived);
  // A 50 ms wait on the longer sleep times out, and the same id can then be waited on again until
  // the process exits.
  EXPECT_EQ(WaitForProcess(*long_lived, std::chrono::milliseconds(50)), WaitOutcome::kTimedOut);
  EXPECT_EQ(WaitForProcess(*long_lived, std::chrono::seconds(60)), WaitOutcome::kExited);

  // Zero and negative ids never name a process, so both give kNotFound.
  EXPECT_EQ(WaitForProcess(0, std::chrono::seconds(1)), WaitOutcome::kNotFound);
  EXPECT_EQ(WaitForProcess(-7, std::chrono::seconds(1)), WaitOutcome::kNotFound);
  // Odd and far above Linux's pid_max: never a live process on either system.
  EXPECT_EQ(WaitForProcess(2147483599, std::chrono::seconds(1)), WaitOutcome::kNotFound);
}

TEST(ProcessTest, TemporaryFolderAndProcessId) {
  std::string tmp = TempDirectory();
  auto info = Stat(tmp);
  EXPECT_TRUE(info && info->is_dir) << tmp;
  EXPECT_FALSE(IsPathSeparator(tmp.back())) << tmp;
  EXPECT_GT(CurrentProcessId(), 0);
}

}  // namespace
}  // namespace common::os
