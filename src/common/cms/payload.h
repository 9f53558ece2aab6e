#pragma once
// The launcher payload: everything the CMS publishes for the launcher in one
// JSON document at the configured api_url, and the request that fetches it.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/error.h"
#include "common/base/json_fwd.h"
#include "common/cms/access.h"
#include "common/config/config.h"
#include "common/net/http.h"

namespace common {

struct Realm {
  std::string Name;
  std::string Season;
  std::string ServerType;
  std::string ExpRegular;  // rates are texts as the CMS writes them
  std::string DropRate;

  bool operator==(const Realm&) const = default;
};

struct Labels {
  std::string Servers;
  std::string Events;
  std::string News;
  std::string Changelog;
  std::string Website;
  std::string Register;
  std::string Webshop;

  bool operator==(const Labels&) const = default;
};

struct UI {
  bool Enabled = false;
  std::string Title;
  std::string Subtitle;
  std::string AccentColor;
  int64_t RefreshSeconds = 0;  // taken by the refresh loop only within 15..300
  bool ShowServers = false;
  bool ShowServerPlayers = false;
  bool ShowCapacity = false;
  bool ShowEvents = false;
  bool ShowNews = false;
  bool ShowChangelog = false;
  common::Labels Labels;

  bool operator==(const UI&) const = default;
};

struct Links {
  std::string Website;  // absolute, or relative to the CMS site (ResolveLink)
  std::string Register;
  std::string Webshop;
  std::string Discord;

  bool operator==(const Links&) const = default;
};

struct Server {
  int64_t ServerCode = 0;
  std::string ServerName;
  std::string Status;
  bool IsOnline = false;
  int64_t Players = 0;
  int64_t Capacity = 0;
  bool CapacityConfigured = false;
  std::optional<double> OccupancyPercent;  // missing (absent or null) differs from 0
  std::string LoadLevel;

  bool operator==(const Server&) const = default;
};

struct Event {
  std::string Name;
  std::string Status;
  std::string LocalTime;
  std::string StartsAt;
  std::string OpenUntil;

  bool operator==(const Event&) const = default;
};

struct EventsMeta {
  std::string Timezone;
  std::string GeneratedAt;

  bool operator==(const EventsMeta&) const = default;
};

struct Post {
  int64_t ID = 0;
  std::string Title;
  std::string Excerpt;
  std::string Category;
  std::string ImageURL;
  std::string PublishedAt;
  std::string URL;

  bool operator==(const Post&) const = default;
};

struct Patcher {
  bool Enabled = false;
  std::string ManifestURL;   // absolute, or resolved by ResolvePatchEndpoint
  std::string FilesBaseURL;  // the same
  std::string Version;
  std::string GeneratedAt;
  int64_t FileCount = 0;
  int64_t TotalBytes = 0;

  bool operator==(const Patcher&) const = default;
};

struct LauncherUpdate {
  bool Enabled = false;
  std::string ManifestURL;  // absolute, or resolved by ResolvePatchEndpoint
  std::string Version;
  std::string GeneratedAt;
  int64_t Size = 0;
  std::string SHA256;

  bool operator==(const LauncherUpdate&) const = default;
};

struct LauncherPayload {
  bool OK = false;
  std::string Version;
  std::string GeneratedAt;
  common::Realm Realm;
  common::UI UI;
  common::Links Links;
  std::vector<Server> Servers;
  std::vector<Event> Events;
  std::optional<common::EventsMeta> EventsMeta;
  std::vector<Post> News;
  std::vector<Post> Changelog;
  common::Patcher Patcher;
  common::LauncherUpdate LauncherUpdate;
  AccessControl Access;

  bool operator==(const LauncherPayload&) const = default;
};

Status DecodeJson(const json::Value& v, Realm& out, std::string_view ctx);
Status DecodeJson(const json::Value& v, Labels& out, std::string_view ctx);
Status DecodeJson(const json::Value& v, UI& out, std::string_view ctx);
Status DecodeJson(const json::Value& v, Links& out, std::string_view ctx);
Status DecodeJson(const json::Value& v, Server& out, std::string_view ctx);
Status DecodeJson(const json::Value& v, Event& out, std::string_view ctx);
Status DecodeJson(const json::Value& v, EventsMeta& out, std::string_view ctx);
Status DecodeJson(const json::Value& v, Post& out, std::string_view ctx);
Status DecodeJson(const json::Value& v, Patcher& out, std::string_view ctx);
Status DecodeJson(const json::Value& v, LauncherUpdate& out, std::string_view ctx);
Status DecodeJson(const json::Value& v, LauncherPayload& out, std::string_view ctx);

// The payload body is cut silently after this many bytes.
inline constexpr size_t kPayloadBodyLimit = 2097152;

// GETs and decodes the payload at config.APIURL with client, limited to
// CmsRequestTimeout(config). The texts are the
// configuration's validation messages, the HTTP client's own,
// "API respondió HTTP %d", "JSON inválido: %w" and "API respondió ok=false".
Result<LauncherPayload> FetchPayload(http::Client& client, const Config& config);

}  // namespace common
