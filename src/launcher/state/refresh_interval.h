#pragma once
// How often an open launcher fetches its two CMS documents: the measure of
// how long a cache in front of the CMS may keep either of them.

#include <cstdint>

namespace launcher {

// Between the end of one access document fetch and the next.
inline constexpr int64_t kAccessRefreshSeconds = 5;
// Between payload fetches, until a payload asks for a pause the loop takes.
inline constexpr int64_t kFirstRefreshSeconds = 30;

// Whether the payload loop takes a payload's ui.refresh_seconds; otherwise
// it keeps the pause it had.
constexpr bool takesRefreshSeconds(int64_t seconds) { return seconds >= 15 && seconds <= 300; }

}  // namespace launcher
