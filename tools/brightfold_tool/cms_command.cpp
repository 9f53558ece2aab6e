// brightfold-tool cms check: fetches the payload and the access document as
// the launcher does and reports what the launcher would see: the fields, the
// play decision and status label from the launcher's own code, and, when
// asked, whether the documents and files the payload points at are fit to be
// fetched. It also warns when either document came through a shared cache
// that may hold it back from launchers.

#include <optional>
#include <string>
#include <vector>

#include "args.h"
#include "cache_signs.h"
#include "commands.h"
#include "common/base/format.h"
#include "common/base/json.h"
#include "common/cms/access.h"
#include "common/cms/endpoint.h"
#include "common/cms/payload.h"
#include "common/config/config.h"
#include "common/os/file.h"
#include "common/os/path.h"
#include "common/selfupdate/launcher_build.h"
#include "launcher/state/patch_state.h"
#include "launcher/state/play_decision.h"
#include "launcher/state/refresh_interval.h"
#include "launcher_files.h"
#include "published_check.h"

namespace tool {
namespace {

using common::Sprintf;

// Printed on standard output for --help, and under every usage error on standard error.
constexpr const char* kCmsUsage =
    "usage: brightfold-tool cms check [--config FILE] [--exe PATH] [--launcher-version V]\n"
    "                                 [--manifests] [--deep] [--public-key TEXT] [--json]\n"
    "  --launcher-version  decide for a launcher of this version (default: the build at\n"
    "                      --exe, or this tool's own version)\n"
    "  --manifests         fetch the patch and launcher update manifests as a launcher does\n"
    "  --deep              with --manifests: ask the host for every file's size (HEAD)\n"
    "  --public-key        the key manifests must be signed with, instead of the configuration's\n"
    "warns (on standard error, and in --json) when the payload or the access document came\n"
    "through a shared cache that may hold it back from launchers\n"
    "exit status: 0 all well, 1 a published document or file is not as launchers need it,\n"
    "2 the CMS could not be read\n";

// The launcher's decision for one version of the launcher.
struct Verdict {
  std::string launcher_version;
  std::string version_from;  // where launcher_version was taken from
  // Filled by launcherStatusLabel in Check.
  launcher::StatusLabel label;
  // Filled by operationalAccessBlock in Check; blocked decides between "allowed" and the box's
  // title and message.
  launcher::AccessBlock block;
};

// The text form shows an empty address as "(none)", while the JSON form keeps the empty string.
std::string OrNone(const std::string& s) { return s.empty() ? "(none)" : s; }

// Everything the report shows, gathered once for both forms.
struct Report {
  std::string api_url;
  common::LauncherPayload payload;
  common::AccessControl access;
  std::string access_url;
  std::string patch_manifest_url;
  std::string patch_files_url;
  std::string launcher_update_url;
  Verdict verdict;
  // Set only with --manifests or --deep. Both forms then add the published section, even when
  // findings is empty.
  bool checked_published = false;
  std::vector<Finding> findings;
  // Cache warnings: printed on standard error before the report, and carried in the JSON form.
  std::vector<std::string> warnings;
};

// Passes every exchange on and keeps the head of the last answer, so that
// the report can tell what came with the documents that the launcher's own
// fetches decoded.
class HeadKeepingClient : public common::http::Client {
 public:
  // Only a reference is kept, so inner must outlive this wrapper.
  explicit HeadKeepingClient(common::http::Client& inner) : inner_(inner) {}

  common::Result<common::http::ResponseHead> Get(
      const common::http::Request& request,
      const common::http::ResponseHandler& handler) override {
    auto head = inner_.Get(request, handler);
    // A failed exchange resets last_, so the head of an earlier answer is never reported for a
    // later document.
    last_ = head ? *head : common::http::ResponseHead{};
    return head;
  }
  // Check reads this right after each fetch, because the next request overwrites it.
  const common::http::ResponseHead& last() const { return last_; }

 private:
  common::http::Client& inner_;
  common::http::ResponseHead last_;
};

// Launchers read both documents again and again to see changes: a cache that
// answers with its own copy shows them late, by as long as it keeps it. No
// warning when the head shows no sign of one.
std::optional<std::string> CacheWarning(const std::string& document, const std::string& seen_late,
                                        const std::string& address,
                                        const common::http::ResponseHead& head,
                                        int64_t refresh_seconds) {
  std::vector<std::string> signs = SharedCacheSigns(head, refresh_seconds);
  if (signs.empty()) return std::nullopt;
  std::string shown;
  // Signs are joined with "; ", e.g. "Age: 120; X-Cache: HIT".
  for (const std::string& sign : signs) shown += (shown.empty() ? "" : "; ") + sign;
  return Sprintf("the %s came with signs of a shared cache in the way (%s): open launchers see %s "
                 "late, by as long as the cache keeps its copy. Have every cache in front of the "
                 "host pass %s through uncached, or revalidate it at every request, with "
                 "\"Cache-Control: no-cache\" from the host and no rule of the CDN that overrides "
                 "it (docs/operators.md, \"Behind a CDN or a caching proxy\")",
                 document, shown, seen_late, address);
}

// An address the launcher uses only when its part is on.
std::string WhenOn(bool on, const std::string& address, const char* off) {
  // When the part is on, this gives the address, or "(none)" if it is empty; when off, it gives
  // the fixed text.
  return on ? OrNone(address) : off;
}

std::string Load(const common::Server& s) {
  // A missing load level shows as "-", and a known occupancy is appended, e.g. "high (85%)".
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
  // Only online servers count toward the player total; players listed on offline servers are left
  // out.
  int64_t players = 0, online = 0;
  for (const auto& s : p.Servers) {
    if (s.IsOnline) {
      ++online;
      players += s.Players;
    }
  }
  out += Sprintf("servers: %d (%d online, %d players online)\n", p.Servers.size(), online, players);
  for (const auto& s : p.Servers) {
    // The number is shown only when a capacity is configured.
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
  out += Sprintf("  maintenance eta: %q\n", a.MaintenanceETA);
  const Verdict& v = r.verdict;
  out += Sprintf("launcher %s (%s), with its client up to date:\n", v.launcher_version,
                 v.version_from);
  out += Sprintf("  status label: %q\n", v.label.text);
  if (v.block.blocked) {
    out += Sprintf("  play: blocked, box %q: %q\n", v.block.title, v.block.message);
  } else {
    out += "  play: allowed\n";
  }
  out += "endpoints:\n";
  out += Sprintf("  access document: %s\n", OrNone(r.access_url));
  out += Sprintf("  patch manifest: %s\n",
                 WhenOn(p.Patcher.Enabled, r.patch_manifest_url, "(patching off)"));
  out += Sprintf("  patch files base: %s\n",
                 WhenOn(p.Patcher.Enabled, r.patch_files_url, "(patching off)"));
  out += Sprintf("  launcher update manifest: %s\n",
                 WhenOn(p.LauncherUpdate.Enabled, r.launcher_update_url, "(updates off)"));
  // Passing findings print plain and failing ones are prefixed "PROBLEM: ".
  if (r.checked_published) {
    out += "published:\n";
    for (const Finding& f : r.findings) {
      out += Sprintf("  %s: %s%s\n", f.subject, f.ok ? "" : "PROBLEM: ", f.text);
    }
  }
  return out;
}

std::string Json(const Report& r) {
  using common::json::Value;
  const common::LauncherPayload& p = r.payload;
  // Holds the same facts as Text, but keeps counts as numbers and gives null where text shows a
  // placeholder.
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
    // occupancy_percent stays null unless the server reports one.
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
                   {"message", a.Message},
                   {"maintenance_eta", a.MaintenanceETA}};
  const Verdict& v = r.verdict;
  out["launcher"] = {{"version", v.launcher_version},
                     {"version_from", v.version_from},
                     {"status_label", v.label.text},
                     {"play_allowed", !v.block.blocked},
                     {"block_title", v.block.title},
                     {"block_message", v.block.message}};
  // An address the launcher does not use is null.
  auto when_on = [](bool on, const std::string& address) -> Value {
    return on ? Value(address) : Value(nullptr);
  };
  out["endpoints"] = {{"access", r.access_url},
                      {"patch_manifest", when_on(p.Patcher.Enabled, r.patch_manifest_url)},
                      {"patch_files_base", when_on(p.Patcher.Enabled, r.patch_files_url)},
                      {"launcher_update_manifest",
                       when_on(p.LauncherUpdate.Enabled, r.launcher_update_url)}};
  // warnings is always present (an empty array when there are none); published appears only when
  // the check ran.
  out["warnings"] = r.warnings;
  if (r.checked_published) {
    Value findings = Value::array();
    for (const Finding& f : r.findings) {
      findings.push_back({{"subject", f.subject}, {"ok", f.ok}, {"text", f.text}});
    }
    out["published"] = std::move(findings);
  }
  // Indented by two spaces with non-ASCII kept as is. Invalid UTF-8 from the server is replaced
  // instead of making dump throw.
  return out.dump(2, ' ', false, Value::error_handler_t::replace) + "\n";
}

// The version the decision is made for: as asked, else the build's at exe
// (the launcher players run), else this tool's, which is built with it.
Verdict VersionToDecideFor(const Args& args, const std::string& exe) {
  // An unreadable exe, or a build without a version, falls through to this tool's own version
  // without any message.
  Verdict v;
  if (auto asked = args.Get("launcher-version")) {
    v.launcher_version = *asked;
    v.version_from = "--launcher-version";
    return v;
  }
  if (auto bytes = common::os::ReadFile(exe)) {
    if (auto built = common::LauncherBuildVersion(*bytes)) {
      v.launcher_version = *built;
      v.version_from = "the build at " + exe;
      return v;
    }
  }
  v.launcher_version = std::string(common::LauncherVersion);
  v.version_from = "this tool's version";
  return v;
}

int Check(const Args& args) {
  // A malformed version is refused before any network request, as a usage error with exit 2.
  if (auto asked = args.Get("launcher-version"); asked && !common::IsLauncherVersionText(*asked)) {
    return UsageError("cms", "--launcher-version " + *asked + " is not a version", kCmsUsage);
  }
  // By default the configuration is read from beside the launcher at exe.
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
  common::Config config = loaded.config;
  // The one key given replaces every configured key.
  if (auto key = args.Get("public-key")) config.UpdatePublicKeys = {*key};

  // One client for both documents, as the launcher's refresh keeps one.
  auto transport = common::http::NewClient(std::nullopt);
  // Both fetches go through the wrapper so the head of each answer can be read right after it.
  HeadKeepingClient client(*transport);
  auto payload = common::FetchPayload(client, config);
  if (!payload) {
    PrintErr(payload.error().message() + "\n");
    return 2;
  }
  // Copied before the access fetch, which overwrites last().
  const common::http::ResponseHead payload_head = client.last();
  auto access = common::FetchAccessControl(client, config);
  if (!access) {
    PrintErr(access.error().message() + "\n");
    return 2;
  }
  const common::http::ResponseHead access_head = client.last();
  Report r;
  r.api_url = config.APIURL;
  r.payload = std::move(*payload);
  r.access = std::move(*access);
  // Every address is resolved against APIURL, even for parts that are off; the report shows those
  // only when the part is on.
  r.access_url = common::ResolvePatchEndpoint(config.APIURL, common::kAccessEndpoint);
  r.patch_manifest_url = common::ResolvePatchEndpoint(config.APIURL, r.payload.Patcher.ManifestURL);
  r.patch_files_url = common::ResolvePatchEndpoint(config.APIURL, r.payload.Patcher.FilesBaseURL);
  r.launcher_update_url =
      common::ResolvePatchEndpoint(config.APIURL, r.payload.LauncherUpdate.ManifestURL);
  // The launcher decides on the payload with the access document in place
  // of the payload's own access record, once its client is up to date.
  r.payload.Access = r.access;
  // A refresh interval that takesRefreshSeconds refuses is replaced by the launcher's first
  // interval, which the payload's cache lifetime is then compared with.
  const int64_t asked_seconds = r.payload.UI.RefreshSeconds;
  const int64_t payload_seconds =
      launcher::takesRefreshSeconds(asked_seconds) ? asked_seconds : launcher::kFirstRefreshSeconds;
  // Each document is judged by its own head and the pace at which launchers fetch it again: the
  // payload by its refresh interval, the access document by the access refresh interval.
  for (auto warning :
       {CacheWarning("payload", "a new patch and every other change", config.APIURL, payload_head,
                     payload_seconds),
        CacheWarning("access document", "maintenance and locks", r.access_url, access_head,
                     launcher::kAccessRefreshSeconds)}) {
    if (warning) r.warnings.push_back(*warning);
  }
  r.verdict = VersionToDecideFor(args, exe);
  // The decision uses the payload with the access document already put in place.
  r.verdict.block =
      launcher::operationalAccessBlock(true, r.payload, config, r.verdict.launcher_version);
  r.verdict.label = launcher::launcherStatusLabel(true, launcher::patchGateReady, false, r.payload,
                                                  config, r.verdict.launcher_version);
  // --deep implies fetching the manifests.
  if (args.Has("manifests") || args.Has("deep")) {
    r.checked_published = true;
    PublishedCheckOptions options;
    options.deep = args.Has("deep");
    // Progress display is turned off with --json.
    options.show_progress = !args.Has("json");
    // The same client is reused; the two document heads were copied earlier, so later answers do
    // not disturb them.
    r.findings = CheckPublished(client, config, r.payload, options);
  }
  for (const std::string& warning : r.warnings) PrintErr("warning: " + warning + "\n");
  PrintOut(args.Has("json") ? Json(r) : Text(r));
  // Exit 1 on any failing finding. Cache warnings alone never change the exit status.
  for (const Finding& f : r.findings) {
    if (!f.ok) return 1;
  }
  return 0;
}

}  // namespace

int RunCmsCommand(const std::vector<std::string>& argv) {
  // Help is looked for in every word first, so "cms check --bogus -h" prints usage and exits 0.
  if (WantsHelp(argv)) return PrintUsage(kCmsUsage);
  // The first word is the subcommand, and only the words after it are parsed as options.
  if (argv.empty()) return UsageError("cms", "missing subcommand", kCmsUsage);
  std::vector<std::string> rest(argv.begin() + 1, argv.end());
  auto args = ParseArgs(rest, {"config", "exe", "launcher-version", "public-key"},
                        {"json", "manifests", "deep"});
  // Unknown options and missing values become usage errors with exit 2.
  if (!args) return UsageError("cms", args.error().message(), kCmsUsage);
  if (!args->positional.empty())
    return UsageError("cms", "unexpected \"" + args->positional[0] + "\"", kCmsUsage);
  // Options are parsed before the subcommand is matched, so with an unknown subcommand a bad
  // option is reported first.
  if (argv[0] == "check") return Check(*args);
  return UsageError("cms", "unknown subcommand \"" + argv[0] + "\"", kCmsUsage);
}

}  // namespace tool
