#pragma once
// Signs, in the head of an answer, that a shared cache (a CDN, a caching
// proxy) stands between the host and the launchers and may answer with an
// older copy than the host holds. `cms check` looks for them on the payload
// and the access document, which launchers must receive as the host has them.

#include <cstdint>
#include <string>
#include <vector>

#include "common/net/http.h"

namespace tool {

// Each sign found in head, as the header that shows it ("Age: 120",
// "X-Cache-Status: HIT", "Cache-Control: max-age=300 (...)"):
// - an Age above zero;
// - a cache status header (a name ending in "cache", "cache-status" or
//   "cache-lookup": X-Cache, X-Cache-Status, Cache-Status, ...) whose value
//   says hit, stale or updating;
// - a lifetime a shared cache may keep the answer for (s-maxage, else
//   max-age) longer than refresh_seconds, the pause between two fetches of a
//   launcher, unless no-store, no-cache or private forbid serving it
//   unchecked.
// Empty when there is none.
std::vector<std::string> SharedCacheSigns(const common::http::ResponseHead& head,
                                          int64_t refresh_seconds);

}  // namespace tool
