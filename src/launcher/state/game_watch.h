#pragma once
// The game processes this launcher started, as far as it can tell whether
// they still run: while one does, no background patch run starts (the
// player's files stay as the game opened them), and its end lets a run that
// waited start.

#include <memory>
#include <mutex>
#include <vector>

namespace launcher {

// One started game. The platform implements it over what it keeps of the
// process (a process handle on Windows, the child's end on POSIX).
class RunningGame {
 public:
  virtual ~RunningGame() = default;
  // False once the process has ended. May be called from any task.
  virtual bool running() = 0;
};

class GameWatch {
 public:
  // Keeps game until it has ended; null (a start the platform cannot
  // follow) is ignored.
  void add(std::unique_ptr<RunningGame> game);
  // Whether a game this launcher started still runs; those that have ended
  // are forgotten.
  bool running();

 private:
  std::mutex mu_;
  std::vector<std::unique_ptr<RunningGame>> games_;  // under mu_
};

}  // namespace launcher
