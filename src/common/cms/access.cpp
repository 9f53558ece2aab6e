/*
 * Decodes the server's access state and fetches it from the CMS. FetchAccessControl validates the
 * configuration, then GETs the access endpoint beside the payload address with a no-cache header
 * and a capped body. It decodes the reply into the ok/access envelope, and only a success status
 * with ok true yields the record. UnmetMinimumLauncherVersion then uses that record to decide
 * whether the running launcher is too old.
 */
#include "common/cms/access.h"

#include "common/base/format.h"
#include "common/base/json.h"
#include "common/base/text.h"
#include "common/base/version.h"
#include "common/cms/endpoint.h"
#include "common/cms/request.h"
#include "common/config/request_timeout.h"
#include "common/net/http_fetch.h"

namespace common {
namespace {

// The access document: {"ok": bool, "access": {...}}; other keys ignored.
struct AccessDocument {
  bool OK = false;
  AccessControl Access;
};

Status DecodeJson(const json::Value& v, AccessDocument& d, std::string_view ctx) {
  return json::DecodeObject(v, "AccessDocument", ctx,
                            {json::Field("ok", d.OK), json::Field("access", d.Access)});
}

}  // namespace

std::optional<std::string> UnmetMinimumLauncherVersion(const AccessControl& a,
                                                       std::string_view running) {
  // A blank minimum counts as not asked for even when the switch is on, so the running version is
  // never compared against empty text.
  if (!a.MinimumLauncherVersionEnabled || TrimSpace(a.MinimumLauncherVersion).empty()) {
    return std::nullopt;
  }
  // An equal version meets the minimum; if either side is not numeric, the order is the
  // lower-cased text order.
  if (CompareLauncherVersions(running, a.MinimumLauncherVersion) >= 0) return std::nullopt;
  return a.MinimumLauncherVersion;
}

Status DecodeJson(const json::Value& v, AccessControl& a, std::string_view ctx) {
  using json::Field;
  return json::DecodeObject(
      v, "AccessControl", ctx,
      {Field("status", a.Status), Field("play_enabled", a.PlayEnabled),
       Field("maintenance", a.Maintenance), Field("emergency_lock", a.EmergencyLock),
       Field("message", a.Message), Field("maintenance_eta", a.MaintenanceETA),
       Field("client_update_required", a.ClientUpdateRequired),
       Field("minimum_launcher_version_enabled", a.MinimumLauncherVersionEnabled),
       Field("minimum_launcher_version", a.MinimumLauncherVersion),
       Field("patching_allowed", a.PatchingAllowed)});
}

Result<AccessControl> FetchAccessControl(http::Client& client, const Config& config) {
  if (auto st = ValidateConfig(config); !st) return Fail(st.error());
  http::Request request{ResolvePatchEndpoint(config.APIURL, kAccessEndpoint), CmsJSONHeaders(),
                        CmsExchangeTimeout(config)};
  // The header is inserted at index 1, after the first CMS header, so CmsJSONHeaders() must return
  // at least one entry.
  request.headers.insert(request.headers.begin() + 1, {"Cache-Control", "no-cache"});
  auto fetched = http::FetchBody(client, request, kAccessBodyLimit);
  if (!fetched) return Fail(fetched.error());
  if (!http::IsSuccessStatus(fetched->status)) {
    return Fail(Errorf("access API respondió HTTP %d", fetched->status));
  }
  AccessDocument document;
  if (auto st = json::DecodeText(fetched->body, document); !st) {
    return Fail(Errorf("access JSON inválido: %w", st.error()));
  }
  // A reply that parses but reports ok false is still a failure, so its access object is never
  // returned.
  if (!document.OK) return Fail(Error("access API respondió ok=false"));
  return document.Access;
}

}  // namespace common
