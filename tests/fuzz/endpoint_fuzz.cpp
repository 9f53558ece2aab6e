// Addresses published by the CMS turned into absolute URLs: lines are the
// configured api_url, the published endpoint or files_base_url, and a
// manifest path.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/base/url.h"
#include "common/cms/endpoint.h"
#include "common/patcher/file_url.h"
#include "common/patcher/paths.h"
#include "fuzz_check.h"
#include "split.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto parts = fuzz::SplitInput(data, size, 3);
  std::string_view api_url = parts[0];
  std::string_view endpoint = parts[1];
  std::string_view path = parts[2];

  (void)common::ResolveLink(api_url, endpoint);
  std::string resolved = common::ResolvePatchEndpoint(api_url, endpoint);

  auto file_url = common::ResolvePatchFileURL(api_url, endpoint, path);
  if (file_url) {
    // The file's address is an absolute URL on the files' host whose path
    // ends in the manifest path's segments.
    auto base = common::url::Parse(resolved);
    auto u = common::url::Parse(*file_url);
    FUZZ_CHECK(u && u->IsAbs() && !u->host.empty(), "the file address is not absolute", *file_url);
    FUZZ_CHECK(base && base->host == u->host && base->scheme == u->scheme,
               "the file address left the files' host", resolved, *file_url);
    std::string rel = *common::SafePatchRelativePath(path);
    std::replace(rel.begin(), rel.end(), '\\', '/');
    FUZZ_CHECK(u->path.ends_with("/" + rel), "the file address lost the path", rel, u->path);
    FUZZ_CHECK(u->raw_query.empty() && u->fragment.empty(), "the file address kept a query",
               *file_url);

    std::string keyed = common::AddPatchCacheKey(*file_url, "ABCDEF0123456789abcdef");
    auto k = common::url::Parse(keyed);
    FUZZ_CHECK(k.has_value(), "the cache key broke the address", keyed);
    auto q = common::url::ParseQuery(k->raw_query);
    FUZZ_CHECK(q["mv"] == std::vector<std::string>{"abcdef0123456789"}, "the cache key is wrong",
               keyed);
    FUZZ_CHECK(k->path == u->path && k->host == u->host, "the cache key moved the file", keyed);
  }
  (void)common::AddPatchCacheKey(endpoint, path);
  return 0;
}
