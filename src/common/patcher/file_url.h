#pragma once
// The download address of a client file and its cache key.

#include <string>
#include <string_view>

#include "common/base/error.h"

namespace common {

// The absolute address of a manifest path's file: files_base_url as the CMS
// published it (absolute, or resolved against api_url by
// ResolvePatchEndpoint), taken as a folder, followed by the path's segments,
// each percent-encoded as a URL path segment. The base's query and fragment
// are dropped. Errors: SafePatchRelativePath's, "files_base_url inválida".
Result<std::string> ResolvePatchFileURL(std::string_view api_url, std::string_view files_base_url,
                                        std::string_view path);

// address with the query parameter "mv" set to the first 16 characters of the
// trimmed, lower-cased digest (other parameters kept, sorted by name). An
// empty digest, or an address that does not parse, leaves it unchanged.
std::string AddPatchCacheKey(std::string_view address, std::string_view digest);

}  // namespace common
