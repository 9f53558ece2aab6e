#pragma once
// When the payload refresh may start a background patch run for the version
// the payload announces. A run for a new announcement starts at least
// kBackgroundRunSpacing after the end of the previous background run. A run
// that ended with the client on another version than announced (a cache in
// front of the host still serving the older manifest) is tried again, while
// the payload announces the same version, after a pause that doubles from
// kStaleRetryFirst up to kStaleRetryMax, until the two agree.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "common/os/clock.h"

namespace launcher {

// The least time from the end of one background run to the start of the
// next for a new announcement. ACTUALIZAR and the start-up run are not held
// back by it.
inline constexpr std::chrono::minutes kBackgroundRunSpacing{5};

inline constexpr std::chrono::minutes kStaleRetryFirst{1};
inline constexpr std::chrono::minutes kStaleRetryMax{15};

// The pause before the retry-th try (1 or more) of one announcement: 1, 2,
// 4, 8, then 15 minutes.
std::chrono::minutes staleRetryPause(int retry);

class BackgroundRunSchedule {
 public:
  using TimePoint = common::os::Clock::TimePoint;

  // A run has just ended at end (a background one, or the start-up run the
  // refresh follows). stale: the version the payload announced when the run
  // ended with the client on another one, nullopt when they agree or the
  // run settled nothing (a failed run is not tried again by itself). Returns
  // the pause before the retry of a stale run.
  std::optional<std::chrono::minutes> runEnded(TimePoint end, bool background,
                                               std::optional<std::string> stale);

  // What holds back a background run for announced at now.
  struct Hold {
    std::chrono::seconds left;
    bool retry = false;  // the pause of a stale run's retry, not the spacing
  };
  std::optional<Hold> hold(TimePoint now, std::string_view announced) const;

 private:
  struct Stale {
    std::string announced;
    int retries = 0;
    TimePoint since;
  };
  std::optional<TimePoint> lastBackgroundEnd_;
  std::optional<Stale> stale_;
};

}  // namespace launcher
