#pragma once
// The patch manifest's request.

#include <cstddef>
#include <string_view>

#include "common/base/error.h"
#include "common/config/config.h"
#include "common/config/signed_state.h"
#include "common/net/http.h"
#include "common/patcher/manifest.h"

namespace common {

// The most of a manifest body that is read.
inline constexpr size_t kPatchManifestBodyLimit = 16 * 1024 * 1024;

// Fetches with client the manifest at the address the CMS published (absolute, or
// relative to config.APIURL), then decodes and validates it. Errors:
// "manifest_url vacío" and "update_public_key inválida: ..." (before any
// request), the HTTP client's own errors unchanged, "manifest respondió HTTP
// %d", "manifest rechazado: %w" when the configured update_public_key (any
// of its keys) does not accept the body as a signed patch manifest
// (CheckSignedDocument against accepted, at the wall clock's time), then
// DecodePatchManifest's, then "manifest rechazado: %w" when accepted cannot
// record the sequence (RecordSignedDocument) or the document (Remember, with
// the manifest's version). Without a key, accepted is never used and the
// body is the plain document.
// The request carries Accept, User-Agent, Cache-Control and Pragma; the time
// limit is TimeoutForConfig(config); at most 16 MiB of the body is read.
Result<PatchManifest> FetchPatchManifest(http::Client& client, std::string_view manifest_url,
                                         const Config& config, SignedSequenceStore& accepted);

// The request half of FetchPatchManifest: the body as served, for a caller
// that keeps the document itself (the launcher's record of the manifest it
// installed). Its errors up to "manifest respondió HTTP %d".
Result<std::string> FetchPatchManifestDocument(http::Client& client,
                                               std::string_view manifest_url,
                                               const Config& config);

// What FetchPatchManifest does with the body it received, for a manifest read
// from elsewhere (brightfold-tool's manifest files): the signed-document check
// when config holds a key, DecodePatchManifest, then the sequence and the
// document recorded in accepted; the same errors.
Result<PatchManifest> AcceptPatchManifest(std::string_view body, const Config& config,
                                          SignedSequenceStore& accepted);

}  // namespace common
