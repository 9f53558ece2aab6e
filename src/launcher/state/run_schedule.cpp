/*
 * Computes how long a background patch run must wait: runEnded records each run's end and how
 * often one announcement was left stale, and hold reads that record to return the remaining wait.
 */
#include "launcher/state/run_schedule.h"

#include <algorithm>

namespace launcher {

std::chrono::minutes staleRetryPause(int retry) {
  std::chrono::minutes pause = kStaleRetryFirst;
  // Doubling stops at the cap: retry 1 gives 1, 3 gives 4, 5 gives 16, cut to 15 minutes.
  for (int i = 1; i < retry && pause < kStaleRetryMax; ++i) pause *= 2;
  return std::min(pause, std::chrono::minutes(kStaleRetryMax));
}

std::optional<std::chrono::minutes> BackgroundRunSchedule::runEnded(
    TimePoint end, bool background, std::optional<std::string> stale) {
  if (background) lastBackgroundEnd_ = end;
  if (!stale) {
    stale_.reset();
    return std::nullopt;
  }
  // A different announcement restarts the count at 1.
  const int retries = stale_ && stale_->announced == *stale ? stale_->retries + 1 : 1;
  stale_ = Stale{std::move(*stale), retries, end};
  return staleRetryPause(retries);
}

std::optional<BackgroundRunSchedule::Hold> BackgroundRunSchedule::hold(
    TimePoint now, std::string_view announced) const {
  auto left = [&](TimePoint due) {
    return std::chrono::ceil<std::chrono::seconds>(due - now);
  };
  // A stale retry for the same announcement uses its own pause instead of the spacing.
  if (stale_ && stale_->announced == announced) {
    const TimePoint due = stale_->since + staleRetryPause(stale_->retries);
    if (now < due) return Hold{left(due), true};
    return std::nullopt;
  }
  if (lastBackgroundEnd_ && now < *lastBackgroundEnd_ + kBackgroundRunSpacing) {
    return Hold{left(*lastBackgroundEnd_ + kBackgroundRunSpacing), false};
  }
  return std::nullopt;
}

}  // namespace launcher
