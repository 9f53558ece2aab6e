#pragma once
// The self-update helper mode. The running launcher copies itself into the
// temporary folder and starts that copy with the helper switch; the copy
// waits for the old launcher to exit, swaps the staged new executable into
// place, checks it, starts it, and puts the old executable back when a step
// after the move fails. At every moment a working launcher is at the target
// path, or its only copy is beside it under the backup name.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/error.h"
#include "common/os/clock.h"
#include "common/os/process.h"
#include "common/patcher/paths.h"

namespace launcher {

inline constexpr std::string_view kSelfUpdateHelperSwitch = "--self-update-helper";
// The patcher never writes a name ending in it (common/patcher/paths.h).
inline constexpr std::string_view kSelfUpdateBackupSuffix = common::kSelfUpdateBackupSuffix;

// Exit codes of the helper process.
inline constexpr int kHelperSuccess = 0;         // new launcher in place and started
inline constexpr int kHelperUsage = 2;           // fewer than five arguments; nothing logged
inline constexpr int kHelperStagedInvalid = 3;   // staged file unreadable or wrong; nothing moved
inline constexpr int kHelperTargetInvalid = 4;   // wrong digest after the swap; old one restored
inline constexpr int kHelperReplaceTimeout = 5;  // could not lock the folder or swap in time
inline constexpr int kHelperStartFailed = 6;     // new launcher would not start; old one restored

// The five arguments after the switch, read the way the helper reads them.
struct SelfUpdateHelperArgs {
  std::string target;      // the launcher executable to replace, as given
  std::string staged;      // the verified download, as given
  std::string sha256;      // trimmed and lower-cased
  std::string version;     // trimmed; for the log only
  int64_t parent_pid = 0;  // 0 when the text is not a decimal number
};

// nullopt when fewer than five arguments were given; later ones are ignored.
std::optional<SelfUpdateHelperArgs> parseSelfUpdateHelperArgs(
    const std::vector<std::string>& args);

// The arguments the running launcher gives its helper copy (after the
// program name): the switch, target, staged path, the digest in lower case,
// the version as published, and the launcher's process identifier.
std::vector<std::string> selfUpdateHelperCommand(std::string_view target, std::string_view staged,
                                                 std::string_view sha256,
                                                 std::string_view version, int64_t pid);

// The file and process operations of the swap. The base class does the real
// thing; a test overrides the one call it wants to break.
class HelperServices {
 public:
  virtual ~HelperServices() = default;
  virtual common::Status Rename(std::string_view from, std::string_view to);
  virtual common::Status Remove(std::string_view path);
  virtual bool Exists(std::string_view path);
  virtual common::Result<std::string> FileSHA256(std::string_view path);
  virtual common::Result<int64_t> Start(const common::os::ProcessStart& start);
};

struct SelfUpdateHelperOptions {
  // How long to wait for the old launcher to exit, and how long to keep
  // trying to move it aside and put the new one in its place.
  std::chrono::milliseconds parent_wait{60000};
  std::chrono::milliseconds replace_window{60000};
  // The helper's own file, deleted at the next restart after a success.
  // Empty: nothing is deleted.
  std::string own_path;
  // Null: the real services.
  HelperServices* services = nullptr;
  // The windows, the pauses between attempts and the wait for the parent
  // are measured on this clock. Null: the real one.
  common::os::Clock* clock = nullptr;
};

// When args (the program's arguments without its name) start with the helper
// switch, exactly as written, runs the helper with the defaults and returns
// its exit code; the program must then end with that code and do nothing
// else. Otherwise returns nullopt at once.
std::optional<int> handleSelfUpdateHelperMode(const std::vector<std::string>& args);

// The helper itself, given the arguments after the switch. Returns one of the
// exit codes above; every outcome but kHelperUsage leaves log lines in the
// UI log beside the target.
int runSelfUpdateHelper(const std::vector<std::string>& args,
                        const SelfUpdateHelperOptions& options = {});

// Waits for the process to end, at most max_wait. Returns at once for an
// identifier of 0 or below; sleeps 500 ms when the process cannot be opened
// (it has usually just ended). Whether it ended is not reported.
void waitForParentExit(int64_t pid, std::chrono::milliseconds max_wait,
                       common::os::Clock& clock = common::os::RealClock());

// Appends one line to the log file at log_path; never fails visibly.
void helperLog(std::string_view log_path, std::string_view message);

// Asks for the file to be deleted at the next restart (removed at once on
// Linux). Blank paths and paths holding a NUL character are ignored.
void scheduleDeleteOnReboot(std::string_view path);

}  // namespace launcher
