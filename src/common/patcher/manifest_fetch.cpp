/*
 * Fetching a patch manifest is split into two halves that FetchPatchManifest chains.
 * FetchPatchManifestDocument resolves the address, sends an uncached request and insists on a
 * success status. AcceptPatchManifest checks the signature when update keys are configured,
 * decodes the body, and only then records the sequence and version in the accepted store. Both
 * halves parse the keys, so a bad key fails before any network request is made.
 */
#include "common/config/request_timeout.h"
#include "common/patcher/manifest_fetch.h"

#include <chrono>

#include "common/base/format.h"
#include "common/base/text.h"
#include "common/base/version.h"
#include "common/cms/endpoint.h"
#include "common/net/http.h"
#include "common/net/http_fetch.h"

namespace common {

Result<PatchManifest> FetchPatchManifest(http::Client& client, std::string_view manifest_url,
                                         const Config& config, SignedSequenceStore& accepted) {
  auto body = FetchPatchManifestDocument(client, manifest_url, config);
  if (!body) return Fail(body.error());
  return AcceptPatchManifest(*body, config, accepted);
}

Result<std::string> FetchPatchManifestDocument(http::Client& client,
                                               std::string_view manifest_url,
                                               const Config& config) {
  std::string address = ResolvePatchEndpoint(config.APIURL, manifest_url);
  // The check is on the resolved address after trimming, so a blank manifest_url with no usable
  // base is refused here.
  if (TrimSpace(address).empty()) return Fail(Error("manifest_url vacío"));
  // A configured key that does not parse refuses everything rather than
  // nothing.
  auto keys = UpdateSigningKeys(config);
  if (!keys) return Fail(keys.error());
  http::Request request{address,
                        {{"Accept", "application/json"},
                         {"User-Agent", LauncherUserAgent()},
                         {"Cache-Control", "no-cache"},
                         {"Pragma", "no-cache"}},
                        std::chrono::duration_cast<std::chrono::milliseconds>(TimeoutForConfig(config))};
  auto response = http::FetchBody(client, request, kPatchManifestBodyLimit);
  if (!response) return Fail(response.error());
  // A body that arrives with an error status is dropped, not decoded.
  if (!http::IsSuccessStatus(response->status)) {
    return Fail(Errorf("manifest respondió HTTP %d", response->status));
  }
  return std::move(response->body);
}

Result<PatchManifest> AcceptPatchManifest(std::string_view body, const Config& config,
                                          SignedSequenceStore& accepted) {
  auto keys = UpdateSigningKeys(config);
  if (!keys) return Fail(keys.error());
  // With no keys the store is not touched and the body is taken as the plain document.
  if (keys->empty()) return DecodePatchManifest(body);
  constexpr SignedKind kKind = SignedKind::kPatchManifest;
  auto opened = CheckSignedDocument(body, *keys, kKind, accepted, UtcNow());
  if (!opened) return Fail(Errorf("manifest rechazado: %w", opened.error()));
  // Decoding happens after the signature check but before anything is recorded, so a signed body
  // that does not decode leaves accepted unchanged.
  auto manifest = DecodePatchManifest(body);
  if (!manifest) return Fail(manifest.error());
  if (auto st = RecordSignedDocument(accepted, kKind, *opened); !st) {
    return Fail(Errorf("manifest rechazado: %w", st.error()));
  }
  // The document is remembered under the first signer, together with the manifest's version.
  if (auto st = accepted.Remember(opened->signers.front(), opened->facts, manifest->Version); !st) {
    return Fail(Errorf("manifest rechazado: %w", st.error()));
  }
  return manifest;
}

}  // namespace common
