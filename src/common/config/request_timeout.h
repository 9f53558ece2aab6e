#pragma once
// The time-out of each kind of request, all derived from the one setting
// RequestTimeoutSeconds. They differ on purpose: the CMS documents take the
// setting as it is, the patch manifest clamps it, and the launcher update
// manifest falls back to ten seconds.

#include <chrono>
#include <cstdint>
#include <optional>

#include "common/config/config.h"

namespace common {

// seconds clamped into 3..60: the range NormalizeConfig keeps the setting in.
int64_t ClampRequestTimeoutSeconds(int64_t seconds);

// RequestTimeoutSeconds clamped into 3..60 seconds (the patch manifest).
std::chrono::seconds TimeoutForConfig(const Config& c);

// The payload and access requests: exactly RequestTimeoutSeconds seconds;
// zero or less means none.
std::optional<std::chrono::milliseconds> CmsRequestTimeout(const Config& config);

// The launcher update manifest: RequestTimeoutSeconds, or 10 seconds when it
// is below 3. Deliberately without an upper bound.
std::chrono::seconds LauncherManifestTimeout(const Config& c);

}  // namespace common
