// brightfold-tool cms check: fetches the payload and the access document as
// the launcher does and reports what the launcher would see.

#include <string>
#include <vector>

#include "args.h"
#include "commands.h"
#include "common/base/format.h"
#include "common/base/json.h"
#include "common/cms/access.h"
#include "common/cms/endpoint.h"
#include "common/cms/payload.h"
#include "common/config/config.h"
#include "common/os/path.h"
#include "launcher_files.h"

namespace tool {
namespace {

using common::Sprintf;

constexpr const char* kCmsUsage =
    "usage: brightfold-tool cms check [--config FILE] [--exe PATH] [--json]\n";

// Everything the report shows, gathered once for both forms.
struct Report {
  std::string api_url;
  common::LauncherPayload payload;
  common::AccessControl access;
  std::string access_url;
  std::string patch_manifest_url;
  std::string patch_files_url;
  std::string launcher_update_url;
};

std::string OrNone(const std::string& s) { return s.empty() ? "(none)" : s; }

std::string Load(const common::Server& s) {
  std::string out = s.LoadLevel.empty() ? "-" : s.LoadLevel;
  if (s.OccupancyPercent.has_value()) out += Sprintf(" (%v%%)", *s.OccupancyPercent);
  return out;
}

std::string Text(const Report& r) {
  const common::LauncherPayload& p = r.payload;
  std::string out;
  out += Sprintf("CMS: %s\n", r.api_url);
  out += Sprintf("payload: version %q, generated %q\n", p.Version, p.GeneratedAt);
  out += Sprintf("realm: %q, season %q, type %q, exp %q, drop %q\n", p.Realm.Name, p.Realm.Season,
                 p.Realm.ServerType, p.Realm.ExpRegular, p.Realm.DropRate);
  int64_t players = 0, online = 0;
  for (const auto& s : p.Servers) {
    if (s.IsOnline) {
      ++online;
      players += s.Players;
    }
  }
  out += Sprintf("servers: %d (%d online, %d players online)\n", p.Servers.size(), online, players);
  for (const auto& s : p.Servers) {
    std::string capacity = s.CapacityConfigured ? Sprintf("%d", s.Capacity) : "not configured";
    out += Sprintf("  %q [%d]: %s, status %q, %d players, capacity %s, load %s\n", s.ServerName,
                   s.ServerCode, s.IsOnline ? "online" : "offline", s.Status, s.Players, capacity,
                   Load(s));
  }
  out += Sprintf("events: %d\n", p.Events.size());
  out += Sprintf("news: %d\n", p.News.size());
  out += Sprintf("changelog: %d\n", p.Changelog.size());
  const common::AccessControl& a = r.access;
  out += "access:\n";
  out += Sprintf("  status: %q\n", a.Status);
  out += Sprintf("  play_enabled: %t\n", a.PlayEnabled);
  out += Sprintf("  maintenance: %t\n", a.Maintenance);
  out += Sprintf("  emergency_lock: %t\n", a.EmergencyLock);
  out += Sprintf("  minimum launcher version: %q (%s)\n", a.MinimumLauncherVersion,
                 a.MinimumLauncherVersionEnabled ? "enabled" : "disabled");
  out += Sprintf("  message: %q\n", a.Message);
  out += "endpoints:\n";
  out += Sprintf("  access document: %s\n", OrNone(r.access_url));
  out += Sprintf("  patch manifest: %s\n", OrNone(r.patch_manifest_url));
  out += Sprintf("  patch files base: %s\n", OrNone(r.patch_files_url));
  out += Sprintf("  launcher update manifest: %s\n", OrNone(r.launcher_update_url));
  return out;
}

std::string Json(const Report& r) {
  using common::json::Value;
  const common::LauncherPayload& p = r.payload;
  Value out = Value::object();
  out["api_url"] = r.api_url;
  out["payload"] = {{"version", p.Version}, {"generated_at", p.GeneratedAt}};
  out["realm"] = {{"name", p.Realm.Name},
                  {"season", p.Realm.Season},
                  {"server_type", p.Realm.ServerType},
                  {"exp_regular", p.Realm.ExpRegular},
                  {"drop_rate", p.Realm.DropRate}};
  Value servers = Value::array();
  for (const auto& s : p.Servers) {
    Value v = {{"server_code", s.ServerCode},
               {"server_name", s.ServerName},
               {"status", s.Status},
               {"is_online", s.IsOnline},
               {"players", s.Players},
               {"capacity", s.Capacity},
               {"capacity_configured", s.CapacityConfigured},
               {"occupancy_percent", nullptr},
               {"load_level", s.LoadLevel}};
    if (s.OccupancyPercent.has_value()) v["occupancy_percent"] = *s.OccupancyPercent;
    servers.push_back(std::move(v));
  }
  out["servers"] = std::move(servers);
  out["events"] = p.Events.size();
  out["news"] = p.News.size();
  out["changelog"] = p.Changelog.size();
  const common::AccessControl& a = r.access;
  out["access"] = {{"status", a.Status},
                   {"play_enabled", a.PlayEnabled},
                   {"maintenance", a.Maintenance},
                   {"emergency_lock", a.EmergencyLock},
                   {"minimum_launcher_version_enabled", a.MinimumLauncherVersionEnabled},
                   {"minimum_launcher_version", a.MinimumLauncherVersion},
                   {"message", a.Message}};
  out["endpoints"] = {{"access", r.access_url},
                      {"patch_manifest", r.patch_manifest_url},
                      {"patch_files_base", r.patch_files_url},
                      {"launcher_update_manifest", r.launcher_update_url}};
  return out.dump(2, ' ', false, Value::error_handler_t::replace) + "\n";
}

int Check(const Args& args) {
  std::string exe = args.Get("exe").value_or(DefaultLauncherPath());
  std::string file = args.Get("config").value_or(
      common::os::JoinPath(common::os::DirName(exe), common::kConfigFileName));
  common::LoadedConfig loaded = common::LoadConfigFor(exe, file);
  // A refused file would leave the defaults, whose placeholder host is not
  // the realm being checked: the refusal is the answer. A damaged trailer
  // hands over to the file, as in the launcher, and is only a warning.
  if (loaded.error && loaded.source == common::ConfigSource::kDefaults) {
    PrintErr(loaded.error->message() + "\n");
    return 2;
  }
  if (loaded.error) PrintErr("warning: configuration: " + loaded.error->message() + "\n");
  const common::Config& config = loaded.config;

  // One client for both documents, as the launcher's refresh keeps one.
  auto client = common::http::NewClient(std::nullopt);
  auto payload = common::FetchPayload(*client, config);
  if (!payload) {
    PrintErr(payload.error().message() + "\n");
    return 2;
  }
  auto access = common::FetchAccessControl(*client, config);
  if (!access) {
    PrintErr(access.error().message() + "\n");
    return 2;
  }
  Report r;
  r.api_url = config.APIURL;
  r.payload = std::move(*payload);
  r.access = std::move(*access);
  r.access_url = common::ResolvePatchEndpoint(config.APIURL, common::kAccessEndpoint);
  r.patch_manifest_url = common::ResolvePatchEndpoint(config.APIURL, r.payload.Patcher.ManifestURL);
  r.patch_files_url = common::ResolvePatchEndpoint(config.APIURL, r.payload.Patcher.FilesBaseURL);
  r.launcher_update_url =
      common::ResolvePatchEndpoint(config.APIURL, r.payload.LauncherUpdate.ManifestURL);
  PrintOut(args.Has("json") ? Json(r) : Text(r));
  return 0;
}

}  // namespace

int RunCmsCommand(const std::vector<std::string>& argv) {
  if (WantsHelp(argv)) return PrintUsage(kCmsUsage);
  if (argv.empty()) return UsageError("cms", "missing subcommand", kCmsUsage);
  std::vector<std::string> rest(argv.begin() + 1, argv.end());
  auto args = ParseArgs(rest, {"config", "exe"}, {"json"});
  if (!args) return UsageError("cms", args.error().message(), kCmsUsage);
  if (!args->positional.empty())
    return UsageError("cms", "unexpected \"" + args->positional[0] + "\"", kCmsUsage);
  if (argv[0] == "check") return Check(*args);
  return UsageError("cms", "unknown subcommand \"" + argv[0] + "\"", kCmsUsage);
}

}  // namespace tool
