/*
 * Builds the download address of a manifest path by resolving its escaped segments against the
 * files base, taken as a folder, and can add a digest-derived cache key to an address as the "mv"
 * query parameter.
 */
#include "common/patcher/file_url.h"

#include <algorithm>

#include "common/base/text.h"
#include "common/base/url.h"
#include "common/cms/endpoint.h"
#include "common/patcher/paths.h"

namespace common {

Result<std::string> ResolvePatchFileURL(std::string_view api_url, std::string_view files_base_url,
                                        std::string_view path) {
  auto rel = SafePatchRelativePath(path);
  if (!rel) return Fail(rel.error());
  auto base = url::Parse(ResolvePatchEndpoint(api_url, files_base_url));
  if (!base || base->scheme.empty() || base->host.empty()) {
    return Fail(Error("files_base_url inválida"));
  }
  // The base names a folder, so its last element is kept by the resolution.
  if (!base->path.ends_with('/')) {
    // Without the trailing slash, resolving "a.pak" against ".../files" would replace "files";
    // raw_path is extended only when it is set, so an unset one stays unset.
    base->path += '/';
    if (!base->raw_path.empty()) base->raw_path += '/';
  }
  std::string reference;
  size_t start = 0;
  // The safe path is split at backslashes and each segment is escaped on its own, so that nothing
  // inside a segment can act as a separator; "data\maps\a.pak" becomes "data/maps/a.pak".
  for (;;) {
    size_t sep = rel->find('\\', start);
    if (!reference.empty() || start > 0) reference += '/';
    reference += url::PathEscape(std::string_view(*rel).substr(start, sep - start));
    if (sep == std::string::npos) break;
    start = sep + 1;
  }
  auto ref = url::Parse(reference);
  if (!ref) return Fail(ref.error());
  return base->ResolveReference(*ref).String();
}

std::string AddPatchCacheKey(std::string_view address, std::string_view digest) {
  auto u = url::Parse(address);
  if (!u) return std::string(address);
  std::string key = UnicodeLower(TrimSpace(digest));
  if (key.size() > 16) key.resize(16);
  if (!key.empty()) {
    url::Values query = url::ParseQuery(u->raw_query);
    query["mv"] = {key};
    u->raw_query = url::EncodeQuery(query);
  }
  return u->String();
}

}  // namespace common
