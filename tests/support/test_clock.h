#pragma once
// A clock for tests: SleepFor advances the time at once and records the
// pause, so code that waits seconds runs in microseconds. Safe to share
// between threads.

#include <chrono>
#include <mutex>
#include <vector>

#include "common/os/clock.h"

namespace testing_support {

class TestClock : public common::os::Clock {
 public:
  TimePoint Now() override {
    std::lock_guard<std::mutex> lock(mu_);
    return now_;
  }
  // A fixed calendar day plus the time this clock has moved on.
  std::chrono::system_clock::time_point WallNow() override {
    std::lock_guard<std::mutex> lock(mu_);
    return std::chrono::sys_days{std::chrono::year{2026} / 12 / 1} + (now_ - kStart);
  }
  void SleepFor(std::chrono::milliseconds d) override {
    std::lock_guard<std::mutex> lock(mu_);
    now_ += d;
    sleeps_.push_back(d);
  }
  // Moves the time on without recording a pause.
  void Advance(std::chrono::milliseconds d) {
    std::lock_guard<std::mutex> lock(mu_);
    now_ += d;
  }
  std::vector<std::chrono::milliseconds> sleeps() {
    std::lock_guard<std::mutex> lock(mu_);
    return sleeps_;
  }

 private:
  static constexpr TimePoint kStart{std::chrono::hours(1)};
  std::mutex mu_;
  TimePoint now_ = kStart;
  std::vector<std::chrono::milliseconds> sleeps_;
};

}  // namespace testing_support
