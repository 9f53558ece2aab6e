// The self-update helper as real processes on real files: an old launcher
// that exits after a moment, the helper program, and the new launcher that
// the helper starts (all played by brightfold_test_child, which proves that
// it ran by writing a marker file), plus the real launcher program in helper
// mode.

#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "common/base/sha256.h"
#include "common/config/log_line.h"
#include "common/os/file.h"
#include "common/os/file_info.h"
#include "common/os/process.h"
#include "launcher/selfupdate/helper.h"
#include "support/move_aside_block.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace launcher {
namespace {

using testing_support::ExecutableFileName;
using testing_support::LauncherProgram;
using testing_support::MoveAsideBlock;
using testing_support::ReadAll;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::SiblingProgram;
using testing_support::TempDir;
using testing_support::WaitUntil;

// The log's lines without their time stamps, after checking each stamp.
std::vector<std::string> LogMessages(const std::string& log) {
  static const std::regex stamp(
      R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d) )");
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < log.size()) {
    size_t end = log.find("\r\n", pos);
    if (end == std::string::npos) {
      ADD_FAILURE() << "unterminated log line: " << log.substr(pos);
      break;
    }
    std::string line = log.substr(pos, end - pos);
    std::smatch m;
    if (std::regex_search(line, m, stamp)) {
      out.push_back(line.substr(m.length()));
    } else {
      ADD_FAILURE() << "line without time stamp: " << line;
    }
    pos = end + 2;
  }
  return out;
}

class HelperProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    child_ = ReadAll(SiblingProgram("brightfold_test_child"));
    ASSERT_NE(child_, "<missing>");
    // Two builds of one program: the bytes after its end tell them apart.
    old_ = child_ + "\nold launcher build\n";
    new_ = child_ + "\nnew launcher build 1.4.0\n";
    target_ = PutProgram(ExecutableFileName("BrightfoldLauncher"), old_);
    staged_ = target_ + ".brightfold.new";
    backup_ = target_ + ".brightfold.old";
    marker_ = dir_.File("launched.marker");
    log_ = dir_.File(std::string(common::kUILogFileName));
  }

  std::string PutProgram(const std::string& name, const std::string& content) {
    std::string path = dir_.Write(name, content);
    EXPECT_TRUE(common::os::MakeExecutable(path));
    return path;
  }

  // Downloads are written as plain files.
  void Stage(const std::string& content) { dir_.Write(FileName(staged_), content); }

  std::string FileName(const std::string& path) const {
    return path.substr(dir_.path().size() + 1);
  }

  // An old launcher running from the target path that exits after a moment.
  int64_t StartOldLauncher() {
    common::os::ProcessStart start;
    start.program = target_;
    start.args = {"sleep", "700"};
    auto pid = common::os::StartProcess(start);
    EXPECT_TRUE(pid) << pid.error().message();
    return pid ? *pid : 0;
  }

  // The helper with a short swap window, from a copy in the test folder as
  // the launcher runs it (a successful helper deletes its own file).
  RunResult RunHelper(const std::vector<std::string>& helper_args,
                      const std::vector<std::string>& options = {}) {
    std::string helper = PutProgram(ExecutableFileName("BrightfoldUpdater_1_2"), child_);
    std::vector<std::string> args = {"helper", "--window-ms", "1500"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("--");
    args.insert(args.end(), helper_args.begin(), helper_args.end());
    return RunProgram(helper, args);
  }

  std::vector<std::string> Args(const std::string& sha, const std::string& pid = "0") {
    return {target_, staged_, sha, " 1.4.0 ", pid};
  }

  bool MarkerShows(const std::string& content) {
    return WaitUntil([&] { return ReadAll(marker_) == common::Sha256Hex(content); });
  }

  TempDir dir_;
  std::string child_, old_, new_;
  std::string target_, staged_, backup_, marker_, log_;
};

TEST_F(HelperProcessTest, WaitsSwapsStartsTheNewLauncherAndLogs) {
  Stage(new_);
  int64_t parent = StartOldLauncher();
  // Upper case and blanks around the digest are accepted.
  std::string sha = " " + common::Sha256Hex(new_) + " ";
  for (char& c : sha) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  RunResult r = RunHelper(Args(sha, " " + std::to_string(parent) + " "));
  ASSERT_EQ(r.exit_code, kHelperSuccess) << r.err << ReadAll(log_);

  EXPECT_EQ(ReadAll(target_), new_);
  EXPECT_FALSE(common::os::Exists(backup_));
  EXPECT_FALSE(common::os::Exists(staged_));
  EXPECT_TRUE(MarkerShows(new_));
  EXPECT_EQ(LogMessages(ReadAll(log_)),
            (std::vector<std::string>{
                "SELFUPDATE helper begin target=" + target_ +
                    " version=1.4.0 parent=" + std::to_string(parent),
                "SELFUPDATE helper success new launcher started version=1.4.0"}));
}

TEST_F(HelperProcessTest, EveryFailureLeavesTheOldLauncherInPlace) {
  const std::string not_a_program = "this is not a program\n";
  struct Case {
    const char* name;
    std::optional<std::string> staged;  // nullopt: no staged file
    std::string sha;
    std::vector<std::string> options;
    int code;
    bool staged_left;
    std::string log_start;  // of the helper's last log line
  };
  const Case cases[] = {
      {"staged file missing", std::nullopt, common::Sha256Hex(new_), {}, kHelperStagedInvalid,
       false, "SELFUPDATE helper staged verification failed sha= err=open "},
      {"staged digest differs", new_, common::Sha256Hex(old_), {}, kHelperStagedInvalid, true,
       "SELFUPDATE helper staged verification failed sha=" + common::Sha256Hex(new_) +
           " err=<nil>"},
      {"target changed after the swap", new_, common::Sha256Hex(new_), {"--corrupt-after-swap"},
       kHelperTargetInvalid, false,
       "SELFUPDATE helper target verification failed sha=" + common::Sha256Hex(new_ + "!") +
           " err=<nil>"},
      {"new launcher cannot start", not_a_program, common::Sha256Hex(not_a_program), {},
       kHelperStartFailed, false, "SELFUPDATE helper new launcher start failed, rollback: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    (void)common::os::Remove(staged_);
    (void)common::os::Remove(log_);
    if (c.staged) Stage(*c.staged);
    RunResult r = RunHelper(Args(c.sha), c.options);
    EXPECT_EQ(r.exit_code, c.code) << r.err;

    EXPECT_EQ(ReadAll(target_), old_);
    EXPECT_FALSE(common::os::Exists(backup_));
    if (c.staged_left) {
      EXPECT_EQ(ReadAll(staged_), *c.staged);
    } else {
      EXPECT_FALSE(common::os::Exists(staged_));
    }
    EXPECT_FALSE(common::os::Exists(marker_));
    auto lines = LogMessages(ReadAll(log_));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "SELFUPDATE helper begin target=" + target_ + " version=1.4.0 parent=0");
    EXPECT_EQ(lines[1].rfind(c.log_start, 0), 0u) << lines[1];
  }
}

TEST_F(HelperProcessTest, LockedTargetEndsAfterTheWindowWithTheOldLauncherKept) {
  Stage(new_);
  MoveAsideBlock block(target_, backup_);
  ASSERT_TRUE(block.ok());
  RunResult r = RunHelper(Args(common::Sha256Hex(new_)));
  EXPECT_EQ(r.exit_code, kHelperReplaceTimeout) << r.err;
  EXPECT_EQ(ReadAll(target_), old_);
  EXPECT_EQ(ReadAll(staged_), new_);
  EXPECT_FALSE(common::os::Exists(marker_));
  auto lines = LogMessages(ReadAll(log_));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "SELFUPDATE helper timeout waiting for launcher to exit");
}

// The shipped launcher program, started with the switch, is the helper.
TEST_F(HelperProcessTest, LauncherProgramRunsHelperMode) {
  std::string launcher = ReadAll(LauncherProgram());
  ASSERT_NE(launcher, "<missing>");
  std::string helper = PutProgram(ExecutableFileName("BrightfoldUpdater_7_8"), launcher);

  RunResult too_few = RunProgram(helper, {"--self-update-helper", target_, staged_, "x", "1.4"});
  EXPECT_EQ(too_few.exit_code, kHelperUsage);
  EXPECT_FALSE(common::os::Exists(log_));

  Stage(new_);
  int64_t parent = StartOldLauncher();
  RunResult r = RunProgram(helper, selfUpdateHelperCommand(target_, staged_,
                                                           common::Sha256Hex(new_), "1.4.0",
                                                           parent));
  ASSERT_EQ(r.exit_code, kHelperSuccess) << ReadAll(log_);
  EXPECT_EQ(ReadAll(target_), new_);
  EXPECT_TRUE(MarkerShows(new_));
  auto lines = LogMessages(ReadAll(log_));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "SELFUPDATE helper success new launcher started version=1.4.0");
#ifndef _WIN32
  // Linux does not wait for a restart to delete the helper's own copy.
  EXPECT_FALSE(common::os::Exists(helper));
#endif
}

}  // namespace
}  // namespace launcher
