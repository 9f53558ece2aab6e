/*
 * Keeps started games under mu_ and drops ended ones on each query, so running() is true only
 * while a kept game still reports running.
 */
#include "launcher/state/game_watch.h"

#include <vector>

namespace launcher {

void GameWatch::add(std::unique_ptr<RunningGame> game) {
  if (!game) return;
  std::lock_guard<std::mutex> lock(mu_);
  games_.push_back(std::move(game));
}

bool GameWatch::running() {
  std::lock_guard<std::mutex> lock(mu_);
  std::erase_if(games_, [](const std::unique_ptr<RunningGame>& g) { return !g->running(); });
  return !games_.empty();
}

}  // namespace launcher
