#pragma once
// What every JSON request to the CMS sends.

#include <chrono>
#include <vector>

#include "common/config/config.h"
#include "common/net/http.h"

namespace common {

// Accept: application/json and the launcher's User-Agent.
std::vector<http::Header> CmsJSONHeaders();

// The payload and access requests' limit as a request's time-out:
// CmsRequestTimeout, with "none" spelt as zero so that it overrides the
// client's own limit.
std::chrono::milliseconds CmsExchangeTimeout(const Config& config);

}  // namespace common
