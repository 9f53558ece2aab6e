/*
 * Builds the header list and time-out used for CMS JSON requests; a limit CmsRequestTimeout leaves
 * unset becomes zero milliseconds.
 */
#include "common/cms/request.h"

#include "common/base/version.h"
#include "common/config/request_timeout.h"

namespace common {

std::vector<http::Header> CmsJSONHeaders() {
  return {{"Accept", "application/json"}, {"User-Agent", LauncherUserAgent()}};
}

std::chrono::milliseconds CmsExchangeTimeout(const Config& config) {
  return CmsRequestTimeout(config).value_or(std::chrono::milliseconds(0));
}

}  // namespace common
