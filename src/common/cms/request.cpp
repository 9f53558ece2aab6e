#include "common/cms/request.h"

#include "common/base/version.h"

namespace common {

std::vector<http::Header> CmsJSONHeaders() {
  return {{"Accept", "application/json"}, {"User-Agent", LauncherUserAgent()}};
}

}  // namespace common
