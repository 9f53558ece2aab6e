#pragma once
// A clean-up that runs however a scope ends, unless dismissed: one place for
// what would otherwise be repeated before every early return.

#include <functional>
#include <utility>

namespace common {

class ScopeExit {
 public:
  explicit ScopeExit(std::function<void()> cleanup) : cleanup_(std::move(cleanup)) {}
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;
  ~ScopeExit() {
    if (cleanup_) cleanup_();
  }

  // The scope ended as hoped: nothing to clean up.
  void Dismiss() { cleanup_ = nullptr; }

 private:
  std::function<void()> cleanup_;
};

}  // namespace common
