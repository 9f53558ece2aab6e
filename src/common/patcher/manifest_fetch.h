#pragma once
// The patch manifest's request.

#include <cstddef>
#include <string_view>

#include "common/base/error.h"
#include "common/config/config.h"
#include "common/net/http.h"
#include "common/patcher/manifest.h"

namespace common {

// The most of a manifest body that is read.
inline constexpr size_t kPatchManifestBodyLimit = 16 * 1024 * 1024;

// Fetches with client the manifest at the address the CMS published (absolute, or
// relative to config.APIURL), then decodes and validates it. Errors:
// "manifest_url vacío" and "update_public_key inválida: ..." (before any
// request), the HTTP client's own errors unchanged, "manifest respondió HTTP
// %d", "manifest rechazado: %w" when a configured update_public_key does not
// accept the body's signature (net/signed_fetch.h), then
// DecodePatchManifest's.
// The request carries Accept, User-Agent, Cache-Control and Pragma; the time
// limit is TimeoutForConfig(config); at most 16 MiB of the body is read.
Result<PatchManifest> FetchPatchManifest(http::Client& client, std::string_view manifest_url,
                                         const Config& config);

}  // namespace common
