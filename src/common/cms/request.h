#pragma once
// What every JSON request to the CMS sends.

#include <vector>

#include "common/net/http.h"

namespace common {

// Accept: application/json and the launcher's User-Agent.
std::vector<http::Header> CmsJSONHeaders();

}  // namespace common
