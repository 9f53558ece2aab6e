/*
 * Maps each part of the launcher payload JSON onto its struct, and fetches the whole payload.
 * Every DecodeJson overload hands json::DecodeObject a type name, ctx, and a list of Field
 * entries, each pairing a JSON key with the member it fills. FetchPayload validates the
 * configuration, GETs config.APIURL with the CMS JSON headers and exchange timeout, and caps the
 * body at kPayloadBodyLimit. It then decodes the body and accepts the result only when ok is true.
 */
#include "common/cms/payload.h"

#include <limits>

#include "common/base/format.h"
#include "common/base/json.h"
#include "common/base/version.h"
#include "common/cms/request.h"
#include "common/config/request_timeout.h"
#include "common/net/http_fetch.h"

namespace common {

using json::Field;

// The JSON keys are snake_case strings separate from the member names, so renaming a member leaves
// the wire format alone, while editing a key string changes which JSON field is read.
Status DecodeJson(const json::Value& v, Realm& r, std::string_view ctx) {
  return json::DecodeObject(v, "Realm", ctx,
                            {Field("name", r.Name), Field("season", r.Season),
                             Field("server_type", r.ServerType),
                             Field("exp_regular", r.ExpRegular), Field("drop_rate", r.DropRate)});
}

// This overload fills UI::Labels from the "labels" key listed in the UI decoder below.
Status DecodeJson(const json::Value& v, Labels& l, std::string_view ctx) {
  return json::DecodeObject(
      v, "Labels", ctx,
      {Field("servers", l.Servers), Field("events", l.Events), Field("news", l.News),
       Field("changelog", l.Changelog), Field("website", l.Website),
       Field("register", l.Register), Field("webshop", l.Webshop)});
}

// refresh_seconds is taken as any int64_t with no range check here; the 15..300 limit applies only
// where the refresh loop reads it.
Status DecodeJson(const json::Value& v, UI& u, std::string_view ctx) {
  return json::DecodeObject(
      v, "UI", ctx,
      {Field("enabled", u.Enabled), Field("title", u.Title), Field("subtitle", u.Subtitle),
       Field("accent_color", u.AccentColor), Field("refresh_seconds", u.RefreshSeconds),
       Field("show_servers", u.ShowServers), Field("show_server_players", u.ShowServerPlayers),
       Field("show_capacity", u.ShowCapacity), Field("show_events", u.ShowEvents),
       Field("show_news", u.ShowNews), Field("show_changelog", u.ShowChangelog),
       Field("labels", u.Labels)});
}

Status DecodeJson(const json::Value& v, Links& l, std::string_view ctx) {
  return json::DecodeObject(v, "Links", ctx,
                            {Field("website", l.Website), Field("register", l.Register),
                             Field("webshop", l.Webshop), Field("discord", l.Discord)});
}

// occupancy_percent is decoded into an optional<double>, so a missing value can be told apart from
// 0.
Status DecodeJson(const json::Value& v, Server& s, std::string_view ctx) {
  return json::DecodeObject(
      v, "Server", ctx,
      {Field("server_code", s.ServerCode), Field("server_name", s.ServerName),
       Field("status", s.Status), Field("is_online", s.IsOnline), Field("players", s.Players),
       Field("capacity", s.Capacity), Field("capacity_configured", s.CapacityConfigured),
       Field("occupancy_percent", s.OccupancyPercent), Field("load_level", s.LoadLevel)});
}

Status DecodeJson(const json::Value& v, Event& e, std::string_view ctx) {
  return json::DecodeObject(v, "Event", ctx,
                            {Field("name", e.Name), Field("status", e.Status),
                             Field("local_time", e.LocalTime), Field("starts_at", e.StartsAt),
                             Field("open_until", e.OpenUntil)});
}

Status DecodeJson(const json::Value& v, EventsMeta& m, std::string_view ctx) {
  return json::DecodeObject(v, "EventsMeta", ctx,
                            {Field("timezone", m.Timezone), Field("generated_at", m.GeneratedAt)});
}

Status DecodeJson(const json::Value& v, Post& p, std::string_view ctx) {
  return json::DecodeObject(
      v, "Post", ctx,
      {Field("id", p.ID), Field("title", p.Title), Field("excerpt", p.Excerpt),
       Field("category", p.Category), Field("image_url", p.ImageURL),
       Field("published_at", p.PublishedAt), Field("url", p.URL)});
}

// The URLs are stored as published; turning a relative one into an absolute address is left to
// ResolvePatchEndpoint at the point of use.
Status DecodeJson(const json::Value& v, Patcher& p, std::string_view ctx) {
  return json::DecodeObject(
      v, "Patcher", ctx,
      {Field("enabled", p.Enabled), Field("manifest_url", p.ManifestURL),
       Field("files_base_url", p.FilesBaseURL), Field("version", p.Version),
       Field("generated_at", p.GeneratedAt), Field("file_count", p.FileCount),
       Field("total_bytes", p.TotalBytes)});
}

Status DecodeJson(const json::Value& v, LauncherUpdate& u, std::string_view ctx) {
  return json::DecodeObject(
      v, "LauncherUpdate", ctx,
      {Field("enabled", u.Enabled), Field("manifest_url", u.ManifestURL),
       Field("version", u.Version), Field("generated_at", u.GeneratedAt), Field("size", u.Size),
       Field("sha256", u.SHA256)});
}

// The access key uses the AccessControl overload from access.cpp, so the payload and the separate
// access document decode into the same record type.
Status DecodeJson(const json::Value& v, LauncherPayload& p, std::string_view ctx) {
  return json::DecodeObject(
      v, "LauncherPayload", ctx,
      {Field("ok", p.OK), Field("version", p.Version), Field("generated_at", p.GeneratedAt),
       Field("realm", p.Realm), Field("ui", p.UI), Field("links", p.Links),
       Field("servers", p.Servers), Field("events", p.Events),
       Field("events_meta", p.EventsMeta), Field("news", p.News),
       Field("changelog", p.Changelog), Field("patcher", p.Patcher),
       Field("launcher_update", p.LauncherUpdate), Field("access", p.Access)});
}

Result<LauncherPayload> FetchPayload(http::Client& client, const Config& config) {
  if (auto st = ValidateConfig(config); !st) return Fail(st.error());
  // Unlike the access fetch, this request goes to config.APIURL itself and adds no Cache-Control
  // header.
  http::Request request{config.APIURL, CmsJSONHeaders(), CmsExchangeTimeout(config)};
  auto fetched = http::FetchBody(client, request, kPayloadBodyLimit);
  if (!fetched) return Fail(fetched.error());
  // Any status that IsSuccessStatus refuses stops here, before the body is decoded, and the status
  // number goes into the message.
  if (!http::IsSuccessStatus(fetched->status)) {
    return Fail(Errorf("API respondió HTTP %d", fetched->status));
  }
  LauncherPayload payload;
  // A body longer than kPayloadBodyLimit arrives cut off before its closing brace, so it normally
  // fails to decode here rather than yielding a partial payload.
  if (auto st = json::DecodeText(fetched->body, payload); !st) {
    return Fail(Errorf("JSON inválido: %w", st.error()));
  }
  // ok=false rejects the payload even when every field decoded, so none of its content reaches the
  // caller.
  if (!payload.OK) return Fail(Error("API respondió ok=false"));
  return payload;
}

}  // namespace common
