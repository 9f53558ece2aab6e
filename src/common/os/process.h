#pragma once
// Process services behind the platform seam (process_posix.cpp,
// process_win32.cpp): the temporary folder, the process identifier, starting
// a program without waiting for it, waiting for a process by identifier, and
// deleting a file at the next restart.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/error.h"

namespace common::os {

// The system's folder for temporary files, without a trailing separator
// (GetTempPath on Windows; TMPDIR or else /tmp elsewhere).
std::string TempDirectory();

// The identifier of the running process.
int64_t CurrentProcessId();

struct ProcessStart {
  std::string program;            // the executable; also the program name it receives
  std::vector<std::string> args;  // after the program name, each received exactly as given
  std::string working_dir;        // empty: the caller's own
  bool hidden_window = false;     // ask the program to keep its window hidden (Windows)
};

// Starts a program and lets it run on its own: no handle is kept and nobody
// waits for it. Its standard input, output and error are the null device. A
// relative program path is taken from the caller's working folder, not from
// working_dir. Returns the new process's identifier, or why it could not be
// started (missing file, not an executable, bad working folder).
Result<int64_t> StartProcess(const ProcessStart& start);

enum class WaitOutcome {
  kExited,    // the process ended (or had ended) within the limit
  kTimedOut,  // still running when the limit passed
  kNotFound,  // no process to wait on: it is long gone or cannot be opened
};

// Waits until the process with identifier pid ends, at most limit. Works for
// any process, not only the caller's children.
WaitOutcome WaitForProcess(int64_t pid, std::chrono::milliseconds limit);

// Asks the system to delete the file at the next restart (Windows, where a
// running program's own file cannot be removed). Elsewhere the file is
// removed at once. The result is not reported.
void DeleteAtRestart(std::string_view path);

// Gives the file the permission bits of a program (0755) where the platform
// has them; nothing on Windows.
Status MakeExecutable(std::string_view path);

// One argument quoted by the rules that CommandLineToArgvW and the C runtime
// undo, so the program receives it unchanged. Plain words stay as they are.
std::string QuoteWindowsArg(std::string_view arg);

// A Windows command line: the program name in double quotes (the rule for
// the first word knows no escapes, and a Windows path cannot hold a double
// quote), then each argument quoted by QuoteWindowsArg, separated by blanks.
std::string WindowsCommandLine(std::string_view program, const std::vector<std::string>& args);

}  // namespace common::os
