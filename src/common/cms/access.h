#pragma once
// The server's access state (maintenance, locks, minimum launcher version) and
// the small access document the launcher polls between payload fetches.

#include <optional>
#include <string>
#include <string_view>

#include "common/base/error.h"
#include "common/base/json_fwd.h"
#include "common/base/version.h"
#include "common/config/config.h"
#include "common/net/http.h"

namespace common {

struct AccessControl {
  std::string Status;  // "emergency", "maintenance", "locked" (any case), other, or empty
  bool PlayEnabled = false;
  bool Maintenance = false;
  bool EmergencyLock = false;
  std::string Message;
  std::string MaintenanceETA;
  bool ClientUpdateRequired = false;
  bool MinimumLauncherVersionEnabled = false;
  std::string MinimumLauncherVersion;
  bool PatchingAllowed = false;

  bool operator==(const AccessControl&) const = default;
};

Status DecodeJson(const json::Value& v, AccessControl& out, std::string_view ctx);

// The minimum launcher version the access state asks for when the launcher
// of version running (this build's by default) is older; nullopt when none is
// asked for (the switch off or the text blank) or that launcher meets it.
std::optional<std::string> UnmetMinimumLauncherVersion(const AccessControl& a,
                                                       std::string_view running = LauncherVersion);

// Where the access document lives relative to the payload address.
inline constexpr std::string_view kAccessEndpoint = "/api/v1/launcher/access";
// The access document is cut silently after this many bytes.
inline constexpr size_t kAccessBodyLimit = 131072;

// GETs the access document beside config.APIURL with client, limited to
// CmsRequestTimeout(config). On any error the record is
// empty; the texts are the configuration's validation messages, the HTTP
// client's own, "access API respondió HTTP %d", "access JSON inválido: %w"
// and "access API respondió ok=false".
Result<AccessControl> FetchAccessControl(http::Client& client, const Config& config);

}  // namespace common
