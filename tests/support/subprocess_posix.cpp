/*
 * Starts a program with posix_spawn and waits for it. Its standard input comes from /dev/null, and
 * its output and errors go to two files in a fresh TempDir; both files are read back once the
 * program ends. Program paths are the bare name joined to the test executable's folder, with no
 * extension added.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/config/config.h"
#include "common/os/path.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"

extern char** environ;

namespace testing_support {

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args) {
  TempDir capture;
  std::string out_path = capture.File("out"), err_path = capture.File("err");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // These opens act on descriptors 0, 1 and 2 in the child only; the parent's own streams stay as
  // they are.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  RunResult result;
  pid_t pid;
  // If the spawn fails, exit_code stays at -1 and out stays empty, with the program's path in err.
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    result.err = "spawn failed: " + program;
    return result;
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  // A child ended by a signal reports 128 plus the signal number, so a SIGKILL (9) gives 137.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = ReadAll(out_path);
  result.err = ReadAll(err_path);
  return result;
}

std::string ExecutableFileName(const std::string& base) { return base; }

std::string SiblingProgram(const std::string& name) {
  return common::os::JoinPath(common::ExecutableDir(), name);
}

std::string LauncherProgram() { return SiblingProgram("brightfold-launcher"); }

std::string NextLauncherProgram() { return SiblingProgram("brightfold-launcher-next"); }

}  // namespace testing_support
