#pragma once
// Time and waiting for the core: retry pauses, the self-update helper's
// windows and polling, the refresh loops, and the wall time where a name or
// a record needs the date. The real clock reads the system's clocks and
// sleeps; tests pass a clock that advances without waiting.

#include <chrono>

namespace common::os {

class Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  virtual ~Clock() = default;
  virtual TimePoint Now() = 0;
  // The calendar time (UTC), for names and records; never for measuring.
  virtual std::chrono::system_clock::time_point WallNow() = 0;
  // Returns once d has passed on this clock.
  virtual void SleepFor(std::chrono::milliseconds d) = 0;
};

// The steady clock, the system clock and real sleeping. Stateless, shared
// by every caller.
Clock& RealClock();

}  // namespace common::os
