// The helper's argument reading, its mode switch, and what it does when the
// old executable cannot be put back.

#include "launcher/selfupdate/helper.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/base/sha256.h"
#include "common/config/log_line.h"
#include "common/os/file.h"
#include "common/os/file_info.h"
#include "common/os/fs_path.h"
#include "common/os/path.h"
#include "common/os/process.h"
#include "common/patcher/client_lock.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "support/test_clock.h"
#include "support/wait.h"

namespace launcher {
namespace {

using testing_support::ExecutableFileName;
using testing_support::ReadAll;
using testing_support::SiblingProgram;
using testing_support::TempDir;
using testing_support::TestClock;
using testing_support::WaitUntil;

constexpr char kSha[] = "ab0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcd";

TEST(SelfUpdateHelperArgsTest, ReadsFiveArgumentsTheHelperWay) {
  struct Case {
    std::vector<std::string> args;
    std::optional<SelfUpdateHelperArgs> want;
  };
  const std::string upper = " \tAB0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCD ";
  const Case cases[] = {
      {{}, std::nullopt},
      {{"t", "s", kSha, "1.4"}, std::nullopt},
      {{"C:\\Games\\L.exe", "C:\\Games\\L.exe.brightfold.new", upper, " 1.4.0 ", " 4242 "},
       SelfUpdateHelperArgs{"C:\\Games\\L.exe", "C:\\Games\\L.exe.brightfold.new", kSha, "1.4.0",
                            4242}},
      // Paths are used exactly as given; arguments after the fifth are ignored.
      {{" t ", " s ", kSha, "v2.0", "+17", "extra"},
       SelfUpdateHelperArgs{" t ", " s ", kSha, "v2.0", 17}},
      {{"t", "s", kSha, "1.4", "abc"}, SelfUpdateHelperArgs{"t", "s", kSha, "1.4", 0}},
      {{"t", "s", kSha, "1.4", "12x"}, SelfUpdateHelperArgs{"t", "s", kSha, "1.4", 0}},
      {{"t", "s", kSha, "1.4", ""}, SelfUpdateHelperArgs{"t", "s", kSha, "1.4", 0}},
      {{"t", "s", kSha, "1.4", "99999999999999999999"},
       SelfUpdateHelperArgs{"t", "s", kSha, "1.4", 0}},
  };
  for (const auto& c : cases) {
    auto got = parseSelfUpdateHelperArgs(c.args);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.args.size();
    if (!got) continue;
    EXPECT_EQ(got->target, c.want->target);
    EXPECT_EQ(got->staged, c.want->staged);
    EXPECT_EQ(got->sha256, c.want->sha256);
    EXPECT_EQ(got->version, c.want->version);
    EXPECT_EQ(got->parent_pid, c.want->parent_pid);
  }
}

TEST(SelfUpdateHelperArgsTest, CommandCarriesLowerCaseDigestAndVersionAsPublished) {
  auto cmd = selfUpdateHelperCommand("C:\\L dir\\L.exe", "C:\\L dir\\L.exe.brightfold.new",
                                     "AB0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCD",
                                     " 1.4.0 ", 4242);
  EXPECT_EQ(cmd, (std::vector<std::string>{"--self-update-helper", "C:\\L dir\\L.exe",
                                           "C:\\L dir\\L.exe.brightfold.new", kSha, " 1.4.0 ",
                                           "4242"}));
  auto back = parseSelfUpdateHelperArgs(std::vector<std::string>(cmd.begin() + 1, cmd.end()));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->parent_pid, 4242);
  EXPECT_EQ(back->version, "1.4.0");
}

TEST(SelfUpdateHelperModeTest, OnlyTheExactSwitchSelectsHelperMode) {
  TempDir dir;
  std::string target = dir.File("L.exe");
  EXPECT_FALSE(handleSelfUpdateHelperMode({}));
  EXPECT_FALSE(handleSelfUpdateHelperMode({"--Self-Update-Helper", target, "s", kSha, "1.4", "0"}));
  EXPECT_FALSE(handleSelfUpdateHelperMode({"x", "--self-update-helper", target, "s", kSha, "1"}));

  EXPECT_EQ(handleSelfUpdateHelperMode({"--self-update-helper"}), kHelperUsage);
  EXPECT_EQ(handleSelfUpdateHelperMode({"--self-update-helper", target, "s", kSha, "1.4"}),
            kHelperUsage);
  EXPECT_FALSE(common::os::Exists(dir.File(std::string(common::kUILogFileName))));
}

// Renames of the new file into place and of the old one back both fail, as
// when another program holds the target folder's entry: the old executable
// then exists only under the backup name.
class FailingPutBack : public HelperServices {
 public:
  FailingPutBack(std::string staged, std::string backup)
      : staged_(std::move(staged)), backup_(std::move(backup)) {}
  common::Status Rename(std::string_view from, std::string_view to) override {
    if (from == staged_ || from == backup_) {
      return common::Fail(common::Error("rename refused by the test"));
    }
    return HelperServices::Rename(from, to);
  }

 private:
  std::string staged_;
  std::string backup_;
};

class FailedPutBackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string child = ReadAll(SiblingProgram("brightfold_test_child"));
    ASSERT_NE(child, "<missing>");
    old_ = child + "\nold launcher\n";
    new_ = child + "\nnew launcher\n";
    target_ = dir_.Write(ExecutableFileName("BrightfoldLauncher"), old_);
    ASSERT_TRUE(common::os::MakeExecutable(target_));
    staged_ = target_ + ".brightfold.new";
    backup_ = target_ + ".brightfold.old";
  }

  int Run(const std::string& staged_content, HelperServices* services) {
    dir_.Write(ExecutableFileName("BrightfoldLauncher") + ".brightfold.new", staged_content);
    SelfUpdateHelperOptions options;
    options.replace_window = std::chrono::milliseconds(1200);
    options.services = services;
    // The window passes on the test clock: attempts follow one another at
    // once instead of every 250 or 400 ms.
    options.clock = &clock_;
    return runSelfUpdateHelper(
        {target_, staged_, common::Sha256Hex(staged_content), "1.4.0", "0"}, options);
  }

  TempDir dir_;
  TestClock clock_;
  std::string old_, new_, target_, staged_, backup_;
};

// The helper keeps trying for the whole window without ever removing the
// backup, and ends with the old executable as the only copy beside the target.
// The next attempt takes it from there: it never removes that copy either, and
// either installs the new launcher or puts the old one back.
TEST_F(FailedPutBackTest, BackupIsNeverRemovedWhileItIsTheOnlyCopy) {
  FailingPutBack failing(staged_, backup_);
  EXPECT_EQ(Run(new_, &failing), kHelperReplaceTimeout);
  EXPECT_FALSE(common::os::Exists(target_));
  EXPECT_EQ(ReadAll(backup_), old_);
  EXPECT_EQ(ReadAll(staged_), new_);
  std::string log = ReadAll(dir_.File(std::string(common::kUILogFileName)));
  EXPECT_NE(log.find("SELFUPDATE helper replace failed: rename refused by the test\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("SELFUPDATE helper restore failed, old launcher kept at " + backup_ +
                     ": rename refused by the test\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("SELFUPDATE helper timeout waiting for launcher to exit\r\n"),
            std::string::npos);

  // Next attempt with a download that cannot run: the old launcher comes back.
  EXPECT_EQ(Run("not a program\n", nullptr), kHelperStartFailed);
  EXPECT_EQ(ReadAll(target_), old_);
  EXPECT_FALSE(common::os::Exists(backup_));
}

TEST_F(FailedPutBackTest, NextAttemptInstallsTheNewLauncher) {
  FailingPutBack failing(staged_, backup_);
  ASSERT_EQ(Run(new_, &failing), kHelperReplaceTimeout);
  ASSERT_EQ(ReadAll(backup_), old_);

  EXPECT_EQ(Run(new_, nullptr), kHelperSuccess);
  EXPECT_EQ(ReadAll(target_), new_);
  EXPECT_FALSE(common::os::Exists(backup_));
  EXPECT_FALSE(common::os::Exists(staged_));
  std::string marker = dir_.File("launched.marker");
  EXPECT_TRUE(WaitUntil([&] { return ReadAll(marker) == common::Sha256Hex(new_); }));
}

// Another launcher's run holds the client folder: the helper moves nothing
// until it is free, and gives up at the end of its window with every file as
// it was. Two helpers of two launchers then never swap the same files at once.
TEST_F(FailedPutBackTest, NothingMovesWhileAnotherRunHoldsTheFolder) {
  {
    auto held = common::LockClientFolder(dir_.path());
    ASSERT_TRUE(held);
    EXPECT_EQ(Run(new_, nullptr), kHelperReplaceTimeout);
    EXPECT_EQ(ReadAll(target_), old_);
    EXPECT_EQ(ReadAll(staged_), new_);
    EXPECT_FALSE(common::os::Exists(backup_));
    std::string log = ReadAll(dir_.File(std::string(common::kUILogFileName)));
    EXPECT_NE(log.find("SELFUPDATE helper timeout waiting for the client folder's lock"),
              std::string::npos)
        << log;
  }
  EXPECT_EQ(Run(new_, nullptr), kHelperSuccess);
  EXPECT_EQ(ReadAll(target_), new_);
  std::string marker = dir_.File("launched.marker");
  EXPECT_TRUE(WaitUntil([&] { return ReadAll(marker) == common::Sha256Hex(new_); }));
}

// A folder where the old launcher's backup goes: an empty one is removed and
// the swap done; one with something in it is named in the log, and nothing
// moves.
TEST_F(FailedPutBackTest, AFolderWhereTheBackupGoes) {
  ASSERT_TRUE(common::os::MakeDirs(backup_));
  EXPECT_EQ(Run(new_, nullptr), kHelperSuccess);
  EXPECT_TRUE(ReadAll(target_) == new_);
  EXPECT_FALSE(common::os::Exists(backup_));
  EXPECT_TRUE(WaitUntil(
      [&] { return ReadAll(dir_.File("launched.marker")) == common::Sha256Hex(new_); }));

  dir_.Write(ExecutableFileName("BrightfoldLauncher") + ".brightfold.old/x", "planted");
  EXPECT_EQ(Run(old_, nullptr), kHelperReplaceTimeout);
  EXPECT_TRUE(ReadAll(target_) == new_);
  EXPECT_TRUE(ReadAll(staged_) == old_);
  EXPECT_EQ(ReadAll(backup_ + "/x"), "planted");
  std::string log = ReadAll(dir_.File(std::string(common::kUILogFileName)));
  EXPECT_NE(log.find("SELFUPDATE helper hay una carpeta en " + backup_ +
                     ", donde el launcher guarda un archivo propio; bórrala o cámbiale el "
                     "nombre\r\n"),
            std::string::npos)
      << log;
}

// A helper started from the launcher's own file (by hand) must not delete
// the launcher it has just installed.
TEST_F(FailedPutBackTest, HelperNeverDeletesTheTargetAsItsOwnFile) {
  dir_.Write(ExecutableFileName("BrightfoldLauncher") + ".brightfold.new", new_);
  SelfUpdateHelperOptions options;
  options.own_path = target_;
  EXPECT_EQ(runSelfUpdateHelper({target_, staged_, common::Sha256Hex(new_), "1.4.0", "0"},
                                options),
            kHelperSuccess);
  EXPECT_EQ(ReadAll(target_), new_);
  EXPECT_TRUE(WaitUntil([&] { return common::os::Exists(dir_.File("launched.marker")); }));
}

// The same, with the helper's path written otherwise than the target: the
// file's identity decides, not the text of its path.
TEST_F(FailedPutBackTest, HelperKnowsTheTargetUnderAnyOtherSpelling) {
  const std::string sep(1, common::os::PathSeparator());
  const std::string name = ExecutableFileName("BrightfoldLauncher");
  const std::string folder = common::os::DirName(target_);
  const std::string spellings[] = {
      folder + sep + "." + sep + name,
      folder + sep + sep + name,
      common::os::PathToUtf8(std::filesystem::relative(common::os::PathFromUtf8(target_))),
  };
  for (const std::string& own : spellings) {
    SCOPED_TRACE(own);
    dir_.Write(name + ".brightfold.new", new_);
    SelfUpdateHelperOptions options;
    options.own_path = own;
    ASSERT_EQ(runSelfUpdateHelper({target_, staged_, common::Sha256Hex(new_), "1.4.0", "0"},
                                  options),
              kHelperSuccess);
    EXPECT_EQ(ReadAll(target_), new_);
  }
  EXPECT_TRUE(WaitUntil([&] { return common::os::Exists(dir_.File("launched.marker")); }));
}

}  // namespace
}  // namespace launcher
