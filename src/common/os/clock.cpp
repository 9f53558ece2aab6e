/*
 * The real Clock reads the steady and system clocks and sleeps on the calling thread; one
 * function-static instance serves every caller.
 */
#include "common/os/clock.h"

#include <thread>

namespace common::os {
namespace {

class SteadyClock final : public Clock {
 public:
  TimePoint Now() override { return std::chrono::steady_clock::now(); }
  std::chrono::system_clock::time_point WallNow() override {
    return std::chrono::system_clock::now();
  }
  void SleepFor(std::chrono::milliseconds d) override { std::this_thread::sleep_for(d); }
};

}  // namespace

Clock& RealClock() {
  static SteadyClock clock;
  return clock;
}

}  // namespace common::os
