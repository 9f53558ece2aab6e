#include "common/config/request_timeout.h"

#include <limits>

namespace common {

int64_t ClampRequestTimeoutSeconds(int64_t seconds) {
  if (seconds < 3) return 3;
  if (seconds > 60) return 60;
  return seconds;
}

std::chrono::seconds TimeoutForConfig(const Config& c) {
  return std::chrono::seconds(ClampRequestTimeoutSeconds(c.RequestTimeoutSeconds));
}

std::optional<std::chrono::milliseconds> CmsRequestTimeout(const Config& config) {
  int64_t seconds = config.RequestTimeoutSeconds;
  if (seconds <= 0) return std::nullopt;
  // A record kept despite a decoding error can hold any number; beyond what
  // milliseconds can count the limit is as good as none.
  constexpr int64_t kMaxSeconds = std::numeric_limits<int64_t>::max() / 1000;
  if (seconds > kMaxSeconds) return std::nullopt;
  return std::chrono::milliseconds(seconds * 1000);
}

std::chrono::seconds LauncherManifestTimeout(const Config& c) {
  if (c.RequestTimeoutSeconds < 3) return std::chrono::seconds(10);
  return std::chrono::seconds(c.RequestTimeoutSeconds);
}

}  // namespace common
