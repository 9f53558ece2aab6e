// FetchLauncherUpdateManifest: the one request of this module that creates
// its own HTTP client.

#include "common/base/format.h"
#include "common/cms/endpoint.h"
#include "common/config/request_timeout.h"
#include "common/net/http_fetch.h"
#include "common/net/signed_fetch.h"
#include "common/selfupdate/update_manifest_fetch.h"

namespace common {

Result<LauncherUpdateManifest> FetchLauncherUpdateManifest(http::Client& client,
                                                           std::string_view manifest_url,
                                                           const Config& config) {
  std::string url = ResolvePatchEndpoint(config.APIURL, manifest_url);
  if (url.empty()) return Fail(Error("launcher update manifest URL vacía"));
  // A configured key that does not parse refuses everything rather than
  // nothing.
  auto key = UpdateSigningKey(config);
  if (!key) return Fail(key.error());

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
  if (*key) {
    if (auto st = http::CheckDocumentSignature(client, request, fetched->body, **key); !st) {
      return Fail(Errorf("launcher update manifest rechazado: %w", st.error()));
    }
  }

  // Only the first JSON value counts; whatever follows it is not looked at.
  // A value cut off by the size limit fails to parse.
  auto value = json::ParseFirst(fetched->body);
  if (!value) return Fail(Errorf("launcher update manifest JSON inválido: %w", value.error()));
  LauncherUpdateManifest m;
  if (auto st = json::DecodeValue(*value, m, ""); !st) {
    return Fail(Errorf("launcher update manifest JSON inválido: %w", st.error()));
  }
  if (auto st = ValidateLauncherUpdateManifest(m); !st) return Fail(st.error());
  return m;
}

}  // namespace common
