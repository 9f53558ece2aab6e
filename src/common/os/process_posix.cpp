#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/os/os_error.h"
#include "common/os/process.h"

namespace common::os {

std::string TempDirectory() {
  const char* dir = std::getenv("TMPDIR");
  std::string out = (dir != nullptr && *dir != '\0') ? dir : "/tmp";
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

int64_t CurrentProcessId() { return static_cast<int64_t>(::getpid()); }

namespace {

// What the two forked processes report to the caller through a pipe that
// closes by itself when the program has been executed.
struct StartReport {
  int32_t kind;
  int32_t value;
};
enum : int32_t { kStarted = 1, kForkFailed, kChdirFailed, kExecFailed };

// Async-signal-safe: used between fork and exec.
void Report(int fd, int32_t kind, int32_t value) {
  StartReport r{kind, value};
  ssize_t ignored = ::write(fd, &r, sizeof r);
  (void)ignored;
}

std::string Absolute(const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  std::string cwd(4096, '\0');
  if (::getcwd(cwd.data(), cwd.size()) == nullptr) return path;
  cwd.resize(std::char_traits<char>::length(cwd.c_str()));
  return cwd + "/" + path;
}

}  // namespace

Result<int64_t> StartProcess(const ProcessStart& start) {
  // Everything the children need is prepared before fork: after it, only
  // async-signal-safe calls are allowed in a threaded process.
  const std::string program = Absolute(start.program);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(start.program.c_str()));
  for (const auto& a : start.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const char* dir = start.working_dir.empty() ? nullptr : start.working_dir.c_str();

  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return Fail(LastError("pipe", ""));

  // Forked twice so the program belongs to init, not to us: nobody has to
  // wait for it, and it outlives us without becoming our zombie.
  pid_t middle = ::fork();
  if (middle < 0) {
    Error e = LastError("fork", "");
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    return Fail(e);
  }
  if (middle == 0) {
    ::close(pipe_fds[0]);
    pid_t child = ::fork();
    if (child == 0) {
      ::setsid();
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      ::signal(SIGPIPE, SIG_DFL);
      if (dir != nullptr && ::chdir(dir) != 0) {
        Report(pipe_fds[1], kChdirFailed, errno);
        ::_exit(127);
      }
      int null_fd = ::open("/dev/null", O_RDWR);
      if (null_fd >= 0) {
        ::dup2(null_fd, 0);
        ::dup2(null_fd, 1);
        ::dup2(null_fd, 2);
        if (null_fd > 2) ::close(null_fd);
      }
      ::execv(program.c_str(), argv.data());
      Report(pipe_fds[1], kExecFailed, errno);
      ::_exit(127);
    }
    if (child < 0) {
      Report(pipe_fds[1], kForkFailed, errno);
      ::_exit(1);
    }
    Report(pipe_fds[1], kStarted, static_cast<int32_t>(child));
    ::_exit(0);
  }

  ::close(pipe_fds[1]);
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  // Read until both writers are gone: the middle process has exited, and the
  // program's copy of the pipe closed on exec (or after its failure report).
  int64_t pid = 0;
  std::optional<Error> failure;
  for (;;) {
    StartReport r;
    ssize_t n = ::read(pipe_fds[0], &r, sizeof r);
    if (n < 0 && errno == EINTR) continue;
    if (n != static_cast<ssize_t>(sizeof r)) break;
    switch (r.kind) {
      case kStarted: pid = r.value; break;
      case kForkFailed: failure = SystemError("fork", "", r.value); break;
      case kChdirFailed: failure = SystemError("chdir", start.working_dir, r.value); break;
      case kExecFailed: failure = SystemError("exec", program, r.value); break;
      default: break;
    }
  }
  ::close(pipe_fds[0]);
  if (failure) return Fail(*failure);
  if (pid <= 0) return Fail(Error("start " + program + ": the process did not report back"));
  return pid;
}

namespace {

// A zombie has ended; it only waits for its parent to collect it.
bool IsZombie(pid_t pid) {
  std::string path = "/proc/" + std::to_string(pid) + "/stat";
  FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return false;
  char buf[512];
  size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = '\0';
  // "pid (name) S ...": the name may hold blanks and parentheses, so the
  // state is found after the last ')'.
  std::string_view s(buf, n);
  size_t close = s.rfind(')');
  return close != std::string_view::npos && close + 2 < s.size() && s[close + 2] == 'Z';
}

bool Running(pid_t pid) {
  int status = 0;
  pid_t r = ::waitpid(pid, &status, WNOHANG);
  if (r == pid) return false;  // our own child, collected now
  if (::kill(pid, 0) != 0 && errno == ESRCH) return false;
  return !IsZombie(pid);
}

}  // namespace

WaitOutcome WaitForProcess(int64_t pid, std::chrono::milliseconds limit) {
  if (pid <= 0 || pid > INT32_MAX) return WaitOutcome::kNotFound;
  pid_t p = static_cast<pid_t>(pid);
  if (::kill(p, 0) != 0 && errno == ESRCH) return WaitOutcome::kNotFound;
  // There is no handle to wait on for a process that is not our child, so
  // look every few milliseconds.
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (!Running(p)) return WaitOutcome::kExited;
    if (std::chrono::steady_clock::now() >= deadline) return WaitOutcome::kTimedOut;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void DeleteAtRestart(std::string_view path) {
  // A running program's file can be removed here, so there is no reason to
  // wait for a restart.
  ::unlink(std::string(path).c_str());
}

Status MakeExecutable(std::string_view path) {
  if (::chmod(std::string(path).c_str(), 0755) != 0) return Fail(LastError("chmod", path));
  return {};
}

}  // namespace common::os
