// FetchLauncherUpdateManifest: the one request of this module that creates
// its own HTTP client.

#include "common/base/format.h"
#include "common/cms/endpoint.h"
#include "common/config/request_timeout.h"
#include "common/net/http_fetch.h"
#include "common/selfupdate/update_manifest_fetch.h"

namespace common {

Result<LauncherUpdateManifest> FetchLauncherUpdateManifest(http::Client& client,
                                                           std::string_view manifest_url,
                                                           const Config& config,
                                                           SignedSequenceStore& accepted) {
  std::string url = ResolvePatchEndpoint(config.APIURL, manifest_url);
  if (url.empty()) return Fail(Error("launcher update manifest URL vacía"));
  // A configured key that does not parse refuses everything rather than
  // nothing.
  auto keys = UpdateSigningKeys(config);
  if (!keys) return Fail(keys.error());

  // No User-Agent of its own, unlike the CMS requests.
  http::Request request{url,
                        {{"Accept", "application/json"}, {"Cache-Control", "no-cache"}},
                        std::chrono::duration_cast<std::chrono::milliseconds>(
                            LauncherManifestTimeout(config))};
  auto fetched = http::FetchBody(client, request, kLauncherManifestLimit);
  if (!fetched) return Fail(fetched.error());
  if (!http::IsSuccessStatus(fetched->status)) {
    return Fail(Errorf("launcher update manifest HTTP %d", fetched->status));
  }
  constexpr SignedKind kKind = SignedKind::kLauncherUpdate;
  std::optional<OpenedDocument> opened;
  if (!keys->empty()) {
    auto checked = CheckSignedDocument(fetched->body, *keys, kKind, accepted, UtcNow());
    if (!checked) return Fail(Errorf("launcher update manifest rechazado: %w", checked.error()));
    opened = std::move(*checked);
  }

  // A value cut off by the size limit fails to parse.
  auto m = DecodeLauncherUpdateManifest(fetched->body);
  if (!m) return Fail(m.error());
  if (opened) {
    if (auto st = RecordSignedDocument(accepted, kKind, *opened); !st) {
      return Fail(Errorf("launcher update manifest rechazado: %w", st.error()));
    }
    if (auto st = accepted.Remember(opened->signers.front(), opened->facts, m->Version); !st) {
      return Fail(Errorf("launcher update manifest rechazado: %w", st.error()));
    }
  }
  return m;
}

}  // namespace common
