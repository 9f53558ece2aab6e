// The game as a child process started with its configured words and working
// folder; links through xdg-open. Nobody waits for either: a detached thread
// reaps each child so no zombie stays behind.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "launcher/platform/native_window.h"
#include "launcher/platform/shell_words.h"

extern char** environ;

namespace launcher::platform {
namespace {

// Spawns argv[0] (searched in PATH when search) in dir (none when empty);
// 0 or the error number.
int spawnDetached(const std::vector<std::string>& words, const std::string& dir, bool search) {
  std::vector<char*> argv;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = 0;
  int rc = search ? posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ)
                  : posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return rc;
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return 0;
}

}  // namespace

std::optional<int64_t> startGameProcess(const ui::GameStart& game, void* /*owner*/,
                                        const ui::LogFn& log) {
  if (game.runAsAdmin)
    log("WARNING: RunGameAsAdmin has no elevation on this platform; the game starts normally");
  std::vector<std::string> words{game.path};
  for (std::string& w : splitShellWords(game.arguments)) words.push_back(std::move(w));
  int rc = spawnDetached(words, game.workingDirectory, false);
  if (rc != 0) return rc;
  return std::nullopt;
}

void openWithDesktop(std::string_view url, void* /*owner*/) {
  (void)spawnDetached({"xdg-open", std::string(url)}, "", true);
}

}  // namespace launcher::platform
