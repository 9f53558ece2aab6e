/*
 * Starts the program with posix_spawn, with standard input from /dev/null and standard output and
 * error both going to a truncated output file. Running polls the child with a non-blocking
 * waitpid. The destructor kills the child with SIGKILL and reaps it.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "support/background_process.h"

extern char** environ;

namespace testing_support {

BackgroundProcess::BackgroundProcess(const std::string& program,
                                     const std::vector<std::string>& args,
                                     const std::string& output_path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // This dup runs after the open of descriptor 1, so standard error lands in the same file; file
  // actions run in the order they were added.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // argv[0] is the program path itself, and the list ends with the null pointer that posix_spawn
  // requires.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  started_ = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (started_) pid_ = pid;
}

bool BackgroundProcess::Running() {
  if (!started_) return false;
  int status;
  // WNOHANG makes waitpid return 0 while the child still runs; once the child has exited, this
  // call reaps it.
  return waitpid(static_cast<pid_t>(pid_), &status, WNOHANG) == 0;
}

BackgroundProcess::~BackgroundProcess() {
  if (!started_) return;
  kill(static_cast<pid_t>(pid_), SIGKILL);
  int status;
  // Waiting reaps the killed child, so no zombie is left behind.
  waitpid(static_cast<pid_t>(pid_), &status, 0);
}

}  // namespace testing_support
