#include "launcher/selfupdate/helper.h"

#include <charconv>
#include <functional>
#include <thread>

#include "common/base/format.h"
#include "common/base/sha256.h"
#include "common/base/text.h"
#include "common/config/log_line.h"
#include "common/os/file.h"
#include "common/os/file_info.h"
#include "common/os/file_sha256.h"
#include "common/os/path.h"
#include "common/patcher/client_lock.h"

namespace launcher {

using namespace std::chrono_literals;
using common::Sprintf;

namespace {

int64_t ParsePid(std::string_view text) {
  text = common::TrimSpace(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int64_t pid = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), pid);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return 0;
  return pid;
}

// Whether the helper's own file is the launcher it has just installed (a
// helper started from the launcher's own file, under any spelling of its path
// or through a link). When that cannot be told, it counts as the same: a
// helper copy left behind costs less than a deleted launcher.
bool IsInstalledLauncher(std::string_view own_path, std::string_view target) {
  auto same = common::os::SameFile(own_path, target);
  return !same || *same;
}

// The files of one swap and the moves between them. The one rule that keeps
// a launcher around: the backup is removed only while an executable is at
// the target path, because otherwise the backup is the last copy of the old
// launcher.
class Swap {
 public:
  Swap(HelperServices& services, std::string target, std::function<void(std::string_view)> log)
      : services_(services),
        target_(std::move(target)),
        backup_(target_ + std::string(kSelfUpdateBackupSuffix)),
        log_(std::move(log)) {}

  const std::string& backup() const { return backup_; }

  // The old executable waits under the backup name with nothing at the
  // target path: a put-back failed earlier.
  bool OldOnlyInBackup() const {
    return !services_.Exists(target_) && services_.Exists(backup_);
  }

  void RemoveStaleBackup() {
    if (services_.Exists(target_)) (void)services_.Remove(backup_);
  }

  common::Status MoveOldAside() { return services_.Rename(target_, backup_); }

  // Renames the backup back to the target path; a failure is logged, and
  // the backup then stays where it is as the only copy.
  void PutBack() {
    auto st = services_.Rename(backup_, target_);
    if (!st) {
      log_("SELFUPDATE helper restore failed, old launcher kept at " + backup_ + ": " +
           st.error().message());
    }
  }

  // Undoes a completed swap: the new file goes, the old one comes back.
  // Without a backup the new file stays, as it is the only launcher left.
  void RollBack() {
    if (!services_.Exists(backup_)) return;
    (void)services_.Remove(target_);
    PutBack();
  }

 private:
  HelperServices& services_;
  std::string target_;
  std::string backup_;
  std::function<void(std::string_view)> log_;
};

std::string ErrorText(const common::Result<std::string>& r) {
  return r ? std::string("<nil>") : r.error().message();
}

// The client folder's lock, as a patch run holds it, tried until deadline:
// the old launcher held it until it ended, and no other launcher may start
// a self-update or a patch run of its own while the files move.
std::optional<common::os::FileLock> LockFolder(std::string_view folder, common::os::Clock& clock,
                                               common::os::Clock::TimePoint deadline) {
  for (;;) {
    if (auto lock = common::LockClientFolder(folder)) return std::move(*lock);
    if (clock.Now() >= deadline) return std::nullopt;
    clock.SleepFor(250ms);
  }
}

}  // namespace

std::optional<SelfUpdateHelperArgs> parseSelfUpdateHelperArgs(
    const std::vector<std::string>& args) {
  if (args.size() < 5) return std::nullopt;
  SelfUpdateHelperArgs a;
  a.target = args[0];
  a.staged = args[1];
  a.sha256 = common::AsciiLower(common::TrimSpace(args[2]));
  a.version = std::string(common::TrimSpace(args[3]));
  a.parent_pid = ParsePid(args[4]);
  return a;
}

std::vector<std::string> selfUpdateHelperCommand(std::string_view target, std::string_view staged,
                                                 std::string_view sha256,
                                                 std::string_view version, int64_t pid) {
  return {std::string(kSelfUpdateHelperSwitch), std::string(target), std::string(staged),
          common::AsciiLower(sha256), std::string(version), std::to_string(pid)};
}

common::Status HelperServices::Rename(std::string_view from, std::string_view to) {
  return common::os::Rename(from, to);
}

common::Status HelperServices::Remove(std::string_view path) { return common::os::Remove(path); }

common::Result<int64_t> HelperServices::Start(const common::os::ProcessStart& start) {
  return common::os::StartProcess(start);
}

bool HelperServices::Exists(std::string_view path) { return common::os::Exists(path); }

common::Result<std::string> HelperServices::FileSHA256(std::string_view path) {
  return common::FileSHA256(path);
}

std::optional<int> handleSelfUpdateHelperMode(const std::vector<std::string>& args) {
  if (args.empty() || args[0] != kSelfUpdateHelperSwitch) return std::nullopt;
  SelfUpdateHelperOptions options;
  if (auto self = common::os::ExecutablePath()) options.own_path = *self;
  return runSelfUpdateHelper(std::vector<std::string>(args.begin() + 1, args.end()), options);
}

int runSelfUpdateHelper(const std::vector<std::string>& args,
                        const SelfUpdateHelperOptions& options) {
  auto parsed = parseSelfUpdateHelperArgs(args);
  if (!parsed) return kHelperUsage;
  const SelfUpdateHelperArgs& a = *parsed;
  HelperServices real_services;
  HelperServices& services = options.services != nullptr ? *options.services : real_services;
  common::os::Clock& clock = options.clock != nullptr ? *options.clock : common::os::RealClock();

  // The log beside the target is the launcher's own UI log, even though the
  // helper runs from the temporary folder.
  const std::string log_path =
      common::os::JoinPath(common::os::DirName(a.target), common::kUILogFileName);
  auto log = [&log_path](std::string_view message) { helperLog(log_path, message); };

  log(Sprintf("SELFUPDATE helper begin target=%s version=%s parent=%d", a.target, a.version,
              a.parent_pid));
  waitForParentExit(a.parent_pid, options.parent_wait, clock);
  std::optional<common::os::FileLock> folder_lock =
      LockFolder(common::os::DirName(a.target), clock, clock.Now() + options.replace_window);
  if (!folder_lock) {
    log("SELFUPDATE helper timeout waiting for the client folder's lock; nothing moved");
    return kHelperReplaceTimeout;
  }

  auto staged_sha = services.FileSHA256(a.staged);
  if (!staged_sha || !common::EqualFoldAscii(*staged_sha, a.sha256)) {
    log(Sprintf("SELFUPDATE helper staged verification failed sha=%s err=%v",
                staged_sha ? *staged_sha : std::string(), ErrorText(staged_sha)));
    return kHelperStagedInvalid;
  }
  // The download was written as a plain file; make it a program so it can
  // be started (POSIX only).
  (void)common::os::MakeExecutable(a.staged);

  Swap swap(services, a.target, log);
  // No rename onto a folder at the backup's name can work: an empty one
  // goes; one holding files is said, and the moves below fail on it until
  // the window ends, with nothing moved.
  if (auto room = common::os::RemoveFolderInTheWay(swap.backup()); !room) {
    log("SELFUPDATE helper " + room.error().message());
  }
  swap.RemoveStaleBackup();
  const auto deadline = clock.Now() + options.replace_window;
  while (clock.Now() < deadline) {
    // After a failed put-back the old executable is already aside and is the
    // last copy: it must not be removed, and there is nothing to move.
    if (!swap.OldOnlyInBackup()) {
      swap.RemoveStaleBackup();
      if (!swap.MoveOldAside()) {
        clock.SleepFor(250ms);
        continue;
      }
    }
    if (auto st = services.Rename(a.staged, a.target); !st) {
      swap.PutBack();
      log("SELFUPDATE helper replace failed: " + st.error().message());
      clock.SleepFor(400ms);
      continue;
    }

    auto target_sha = services.FileSHA256(a.target);
    if (!target_sha || !common::EqualFoldAscii(*target_sha, a.sha256)) {
      swap.RollBack();
      log(Sprintf("SELFUPDATE helper target verification failed sha=%s err=%v",
                  target_sha ? *target_sha : std::string(), ErrorText(target_sha)));
      return kHelperTargetInvalid;
    }

    // The new launcher's first run takes the lock itself.
    folder_lock.reset();
    common::os::ProcessStart start;
    start.program = a.target;
    start.working_dir = common::os::DirName(a.target);
    start.hidden_window = true;
    if (auto started = services.Start(start); !started) {
      swap.RollBack();
      log("SELFUPDATE helper new launcher start failed, rollback: " + started.error().message());
      return kHelperStartFailed;
    }

    (void)services.Remove(swap.backup());
    log("SELFUPDATE helper success new launcher started version=" + a.version);
    // Never for the target itself: a helper started from the launcher's own
    // file would otherwise delete the launcher it just installed.
    if (!IsInstalledLauncher(options.own_path, a.target)) scheduleDeleteOnReboot(options.own_path);
    return kHelperSuccess;
  }

  if (swap.OldOnlyInBackup()) swap.PutBack();
  log("SELFUPDATE helper timeout waiting for launcher to exit");
  return kHelperReplaceTimeout;
}

void waitForParentExit(int64_t pid, std::chrono::milliseconds max_wait, common::os::Clock& clock) {
  if (pid <= 0) return;
  if (common::os::WaitForProcess(pid, max_wait) == common::os::WaitOutcome::kNotFound) {
    clock.SleepFor(500ms);
  }
}

void helperLog(std::string_view log_path, std::string_view message) {
  common::AppendLogLine(log_path, message);
}

void scheduleDeleteOnReboot(std::string_view path) {
  if (common::TrimSpace(path).empty()) return;
  if (path.find('\0') != std::string_view::npos) return;
  common::os::DeleteAtRestart(path);
}

}  // namespace launcher
