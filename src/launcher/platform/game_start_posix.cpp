// The game as a child process started with its configured words and working
// folder; links through xdg-open. Nobody waits for either: a detached thread
// reaps each child so no zombie stays behind, and records the game's end.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "launcher/platform/native_window.h"
#include "launcher/platform/shell_words.h"

extern char** environ;

namespace launcher::platform {
namespace {

// The game's end as the thread that reaps it records it: no process id is
// asked about, so a number the system has given to another process since
// cannot be taken for the game.
class SpawnedGame final : public RunningGame {
 public:
  explicit SpawnedGame(std::shared_ptr<const std::atomic<bool>> ended) : ended_(std::move(ended)) {}
  bool running() override { return !ended_->load(); }

 private:
  std::shared_ptr<const std::atomic<bool>> ended_;
};

// Spawns argv[0] (searched in PATH when search) in dir (none when empty);
// 0 or the error number. ended, when given, is set once the child has been
// reaped.
int spawnDetached(const std::vector<std::string>& words, const std::string& dir, bool search,
                  std::shared_ptr<std::atomic<bool>> ended = nullptr) {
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
  std::thread([pid, ended = std::move(ended)] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (ended) ended->store(true);
  }).detach();
  return 0;
}

}  // namespace

ui::GameStartResult startGameProcess(const ui::GameStart& game, void* /*owner*/,
                                     const ui::LogFn& log) {
  if (game.runAsAdmin)
    log("WARNING: RunGameAsAdmin has no elevation on this platform; the game starts normally");
  std::vector<std::string> words{game.path};
  for (std::string& w : splitShellWords(game.arguments)) words.push_back(std::move(w));
  auto ended = std::make_shared<std::atomic<bool>>(false);
  int rc = spawnDetached(words, game.workingDirectory, false, ended);
  if (rc != 0) return std::unexpected(int64_t{rc});
  return std::make_unique<SpawnedGame>(std::move(ended));
}

void openWithDesktop(std::string_view url, void* /*owner*/) {
  (void)spawnDetached({"xdg-open", std::string(url)}, "", true);
}

}  // namespace launcher::platform
