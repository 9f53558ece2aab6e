#pragma once
// A started game whose end the test decides: every game Started() hands out
// runs until End().

#include <atomic>
#include <memory>

#include "launcher/state/game_watch.h"

namespace testing_support {

class FakeGame {
 public:
  std::unique_ptr<launcher::RunningGame> Started() { return std::make_unique<Game>(ended_); }
  void End() { ended_->store(true); }

 private:
  class Game final : public launcher::RunningGame {
   public:
    explicit Game(std::shared_ptr<const std::atomic<bool>> ended) : ended_(std::move(ended)) {}
    bool running() override { return !ended_->load(); }

   private:
    std::shared_ptr<const std::atomic<bool>> ended_;
  };

  std::shared_ptr<std::atomic<bool>> ended_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace testing_support
