/*
 * Checks decoding of the launcher payload into LauncherPayload and fetching it, and the access
 * document, over HTTP. Decode wraps json::DecodeText for the decode tests: a full document,
 * defaults, key case and type errors. CMSFetchTest starts a TestServer whose catch-all GET handler
 * records every request and answers from a route table, both guarded by mu_; a test calls Serve to
 * set a path's reply, then FetchPayload or FetchAccessControl with client_ and config_, then Seen
 * to read what was sent. The fetch tests cover status codes, body limits, headers, configuration
 * checks and timeouts.
 */
#include "common/net/http.h"
#include "common/cms/payload.h"
#include "common/config/request_timeout.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "common/base/json.h"
#include "common/cms/access.h"
#include "support/scoped_env.h"
#include "support/test_server.h"

namespace common {
namespace {

using testing_support::ScopedEnv;
using testing_support::Stall;
using testing_support::TestServer;

// Fills every section, adds an unknown key the decoder must skip, and gives total_bytes a value
// above 2^32 so a 32-bit field could not hold it.
constexpr const char* kFullPayload = R"({
  "ok": true, "version": "2025.03.01-1", "generated_at": "2025-03-01T18:04:05Z",
  "unknown_key": {"ignored": [1, 2]},
  "realm": {"name": "Aurora", "season": "S3", "server_type": "PvP", "exp_regular": "x50",
            "drop_rate": "x10"},
  "ui": {"enabled": true, "title": "Aurora", "subtitle": "Temporada 3", "accent_color": "#c8a040",
         "refresh_seconds": 45, "show_servers": true, "show_server_players": true,
         "show_capacity": false, "show_events": true, "show_news": true, "show_changelog": false,
         "labels": {"servers": "Servidores", "events": "Eventos", "news": "Noticias",
                    "changelog": "Cambios", "website": "Web", "register": "Registro",
                    "webshop": "Tienda"}},
  "links": {"website": "https://aurora.test/", "register": "/registro", "webshop": "tienda",
            "discord": "https://discord.test/x"},
  "servers": [
    {"server_code": 1, "server_name": "Ignis", "status": "online", "is_online": true,
     "players": 812, "capacity": 1000, "capacity_configured": true, "occupancy_percent": 81.2,
     "load_level": "high"},
    {"server_code": 2, "server_name": "Aqua", "is_online": false, "occupancy_percent": null},
    {"server_code": 3, "server_name": "Terra", "occupancy_percent": 0}
  ],
  "events": [{"name": "Castle Siege", "status": "open", "local_time": "20:00",
              "starts_at": "2025-03-01T20:00:00+01:00", "open_until": "21:00"}],
  "events_meta": {"timezone": "Europe/Madrid", "generated_at": "2025-03-01T18:00:00Z"},
  "news": [{"id": 7, "title": "Parche 1.2", "excerpt": "Novedades", "category": "update",
            "image_url": "/img/7.png", "published_at": "2025-02-28", "url": "/news/7"}],
  "changelog": [{"id": 1}, {"id": 2, "title": "Fix"}],
  "patcher": {"enabled": true, "manifest_url": "/patch/manifest.json",
              "files_base_url": "/patch/files/", "version": "1.2.0",
              "generated_at": "2025-02-28T10:00:00Z", "file_count": 1200,
              "total_bytes": 5368709120},
  "launcher_update": {"enabled": true, "manifest_url": "/launcher/update.json",
                      "version": "1.3.2", "generated_at": "2025-02-27", "size": 4194304,
                      "sha256": "ab12"},
  "access": {"status": "open", "play_enabled": true, "maintenance": false,
             "emergency_lock": false, "message": "", "maintenance_eta": "",
             "client_update_required": false, "minimum_launcher_version_enabled": true,
             "minimum_launcher_version": "1.3.0", "patching_allowed": true}
})";

// Decodes into a default-constructed LauncherPayload, so absent keys keep their defaults, and
// passes the decoder's error on through Fail.
Result<LauncherPayload> Decode(std::string_view text) {
  LauncherPayload p;
  if (auto st = json::DecodeText(text, p); !st) return Fail(st.error());
  return p;
}

TEST(PayloadDecodeTest, FullDocument) {
  auto p = Decode(kFullPayload);
  ASSERT_TRUE(p) << p.error().message();
  EXPECT_TRUE(p->OK);
  EXPECT_EQ(p->Version, "2025.03.01-1");
  // Aggregates are compared positionally, so each brace list must follow the declared field order.
  EXPECT_EQ(p->Realm, (Realm{"Aurora", "S3", "PvP", "x50", "x10"}));
  EXPECT_EQ(p->UI.RefreshSeconds, 45);
  EXPECT_TRUE(p->UI.ShowServerPlayers);
  EXPECT_FALSE(p->UI.ShowCapacity);
  EXPECT_EQ(p->UI.Labels,
            (Labels{"Servidores", "Eventos", "Noticias", "Cambios", "Web", "Registro", "Tienda"}));
  EXPECT_EQ(p->Links, (Links{"https://aurora.test/", "/registro", "tienda", "https://discord.test/x"}));
  ASSERT_EQ(p->Servers.size(), 3u);
  EXPECT_EQ(p->Servers[0], (Server{1, "Ignis", "online", true, 812, 1000, true, 81.2, "high"}));
  EXPECT_EQ(p->Servers[1].OccupancyPercent, std::nullopt) << "null is missing";
  EXPECT_EQ(p->Servers[2].OccupancyPercent, std::optional<double>(0.0)) << "0 is a present zero";
  ASSERT_EQ(p->Events.size(), 1u);
  EXPECT_EQ(p->Events[0].OpenUntil, "21:00");
  ASSERT_TRUE(p->EventsMeta.has_value());
  EXPECT_EQ(*p->EventsMeta, (EventsMeta{"Europe/Madrid", "2025-03-01T18:00:00Z"}));
  ASSERT_EQ(p->News.size(), 1u);
  EXPECT_EQ(p->News[0], (Post{7, "Parche 1.2", "Novedades", "update", "/img/7.png", "2025-02-28",
                              "/news/7"}));
  ASSERT_EQ(p->Changelog.size(), 2u);
  EXPECT_EQ(p->Changelog[1].Title, "Fix");
  EXPECT_EQ(p->Patcher, (Patcher{true, "/patch/manifest.json", "/patch/files/", "1.2.0",
                                 "2025-02-28T10:00:00Z", 1200, 5368709120}));
  EXPECT_EQ(p->LauncherUpdate, (LauncherUpdate{true, "/launcher/update.json", "1.3.2",
                                               "2025-02-27", 4194304, "ab12"}));
  EXPECT_EQ(p->Access, (AccessControl{"open", true, false, false, "", "", false, true, "1.3.0",
                                      true}));
}

// Absent keys and explicit nulls, including a null labels object inside ui, both leave the
// defaults, so each document equals a payload with only OK set.
TEST(PayloadDecodeTest, MinimalDocumentIsAllEmpty) {
  auto p = Decode(R"({"ok": true})");
  ASSERT_TRUE(p) << p.error().message();
  LauncherPayload want;
  want.OK = true;
  EXPECT_EQ(*p, want);
  EXPECT_FALSE(p->EventsMeta.has_value());

  auto nulls = Decode(R"({"ok": true, "servers": null, "events": null, "events_meta": null,
                          "news": null, "realm": null, "ui": {"labels": null}})");
  ASSERT_TRUE(nulls) << nulls.error().message();
  EXPECT_EQ(*nulls, want);
}

TEST(PayloadDecodeTest, KeysIgnoreLetterCase) {
  auto p = Decode(R"({"OK": true, "Realm": {"NAME": "Aurora"},
                      "SERVERS": [{"Occupancy_Percent": 12.5}], "Events_Meta": {}})");
  ASSERT_TRUE(p) << p.error().message();
  EXPECT_TRUE(p->OK);
  EXPECT_EQ(p->Realm.Name, "Aurora");
  ASSERT_EQ(p->Servers.size(), 1u);
  EXPECT_EQ(p->Servers[0].OccupancyPercent, std::optional<double>(12.5));
  // An empty events_meta object makes the optional present with default members, unlike the absent
  // key in the minimal document.
  EXPECT_EQ(p->EventsMeta, std::optional<EventsMeta>(EventsMeta{}));
}

// Each case gives a value of the wrong JSON type: a string for a bool, an object for an array, a
// fraction or a string for an integer or number, an array for an object, or a top-level array.
TEST(PayloadDecodeTest, WrongTypesAreErrors) {
  const char* cases[] = {
      R"({"ok": "true"})",
      R"({"servers": {"a": 1}})",
      R"({"servers": [{"players": 1.5}]})",
      R"({"servers": [{"occupancy_percent": "81%"}]})",
      R"({"ui": {"refresh_seconds": "30"}})",
      R"({"events_meta": []})",
      R"({"news": [{"id": "7"}]})",
      R"({"access": {"play_enabled": 1}})",
      R"([])",
  };
  for (const char* text : cases) {
    EXPECT_FALSE(Decode(text)) << text;
  }
}

// A stand-in CMS: answers each path with a fixed status and body, and keeps
// the headers of the requests it saw.
class CMSFetchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Proxy variables are cleared through env_ so the client talks to the local server directly.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
      env_.Set(name, std::nullopt);
    }
    server_.server().Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      // Paths with no route get 404 and an empty body.
      Route route{404};
      {
        std::lock_guard lock(mu_);
        seen_.push_back(req);
        // The route is copied under the lock and the stall below runs outside it, so Serve and
        // Seen still work while a reply is held back.
        if (auto it = routes_.find(req.path); it != routes_.end()) route = it->second;
      }
      if (route.stall) stall_.Wait(std::chrono::seconds(3));
      res.status = route.status;
      if (!route.location.empty()) res.set_header("Location", route.location);
      // An empty body sends no content at all, which is how the 204 and 304 cases are built.
      if (!route.body.empty()) res.set_content(route.body, "application/json");
    });
    server_.Start();
    config_ = DefaultConfig();
    // Every test starts from the default configuration with APIURL pointed at the server; cases
    // copy or change config_ from here.
    config_.APIURL = server_.URL("/api/v1/launcher");
  }

  struct Route {
    int status = 200;
    std::string body;
    std::string location;
    bool stall = false;
  };
  // Replaces the reply for one path; each later request to it gets the new route.
  void Serve(const std::string& path, Route r) {
    std::lock_guard lock(mu_);
    routes_[path] = std::move(r);
  }
  // Returns a copy taken under the lock, since the handler may be appending at the same time.
  std::vector<httplib::Request> Seen() {
    std::lock_guard lock(mu_);
    return seen_;
  }

  ScopedEnv env_;
  std::mutex mu_;
  std::map<std::string, Route> routes_;
  std::vector<httplib::Request> seen_;
  Config config_;
  // Last, so they go first: the server stops before what its handlers use.
  TestServer server_;
  std::unique_ptr<http::Client> client_ = http::NewClient(std::nullopt);
  Stall stall_;
};

// Valid JSON of exactly n bytes: object (which ends in "}") with an extra
// member padding it out, so that losing any byte breaks the document.
std::string JSONOfSize(std::string_view object, size_t n) {
  // head is object up to its last closing brace, plus the 14 bytes of the padding key and opening
  // quote; the filler and the closing quote and brace fill the rest. For {"ok": true} (12 bytes)
  // and n = 30: head is 11 + 14 = 25, so 3 x's follow, then 2 bytes, 30 in all. n must be at least
  // head.size() + 2.
  std::string head(object.substr(0, object.rfind('}')));
  head += R"(, "padding": ")";
  return head + std::string(n - head.size() - 2, 'x') + "\"}";
}

// A non-success status is an error that names it, whatever the body; a 204 has nothing to decode;
// a 301 is followed to its Location; ok false or missing is an error; a body of exactly
// kPayloadBodyLimit bytes decodes and one byte more does not.
TEST_F(CMSFetchTest, PayloadStatusesAndBodies) {
  struct Case {
    const char* name;
    Route route;
    std::string error;  // empty: success; a trailing "*" matches a prefix
  };
  const std::string ok = R"({"ok": true, "realm": {"name": "Aurora"}})";
  const Case cases[] = {
      {"200", {200, ok}, ""},
      {"204 has no body to decode", {204, ""}, "JSON inválido: json: *"},
      {"301 is followed", {301, "", "/moved/payload"}, ""},
      {"304", {304, ""}, "API respondió HTTP 304"},
      {"404", {404, ok}, "API respondió HTTP 404"},
      {"500", {500, ok}, "API respondió HTTP 500"},
      {"ok false", {200, R"({"ok": false, "realm": {"name": "Aurora"}})"}, "API respondió ok=false"},
      {"ok missing", {200, R"({"realm": {}})"}, "API respondió ok=false"},
      {"not JSON", {200, "<html>"}, "JSON inválido: json: *"},
      {"wrong type", {200, R"({"ok": true, "servers": [{"players": "many"}]})"},
       "JSON inválido: json: cannot unmarshal string into field "
       "LauncherPayload.servers.players of type int64"},
      {"exactly 2 MiB", {200, JSONOfSize(ok, kPayloadBodyLimit)}, ""},
      {"one byte over 2 MiB", {200, JSONOfSize(ok, kPayloadBodyLimit + 1)}, "JSON inválido: json: *"},
  };
  // Target of the 301 case, served for every case.
  Serve("/moved/payload", {200, ok});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case replaces the reply on the same path before fetching.
    Serve("/api/v1/launcher", c.route);
    auto p = FetchPayload(*client_, config_);
    if (c.error.empty()) {
      ASSERT_TRUE(p) << p.error().message();
      EXPECT_EQ(p->Realm.Name, "Aurora");
    } else if (c.error.ends_with("*")) {
      ASSERT_FALSE(p);
      EXPECT_TRUE(p.error().message().starts_with(c.error.substr(0, c.error.size() - 1)))
          << p.error().message();
      ASSERT_NE(p.error().cause(), nullptr) << "the decoder's error is kept";
    } else {
      ASSERT_FALSE(p);
      EXPECT_EQ(p.error().message(), c.error);
    }
  }
}

TEST_F(CMSFetchTest, CutBodyFailsAtTheEndOfInput) {
  // If the body is cut at the limit, the one byte lost is the closing brace, so the decoder runs
  // out of input instead of accepting a shorter document.
  Serve("/api/v1/launcher", {200, JSONOfSize(R"({"ok": true})", kPayloadBodyLimit + 1)});
  auto p = FetchPayload(*client_, config_);
  ASSERT_FALSE(p);
  EXPECT_NE(p.error().message().find("end of input"), std::string::npos) << p.error().message();
}

TEST_F(CMSFetchTest, PayloadRequestHeaders) {
  Serve("/api/v1/launcher", {200, R"({"ok": true})"});
  ASSERT_TRUE(FetchPayload(*client_, config_));
  auto seen = Seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].path, "/api/v1/launcher") << "APIURL itself, nothing added";
  EXPECT_EQ(seen[0].get_header_value("Accept"), "application/json");
  EXPECT_EQ(seen[0].get_header_value("User-Agent"), "Brightfold-Native-Launcher/1.3.1");
  // The payload request sends no Cache-Control, unlike the access request checked at the end.
  EXPECT_FALSE(seen[0].has_header("Cache-Control"));
}

TEST_F(CMSFetchTest, InvalidConfigurationSendsNothing) {
  struct Case {
    std::string api, panel, game;
    const char* error;
  };
  // The API URL needs http or https; a panel URL is checked only when set, and the game executable
  // must not be empty. With a valid API URL, the panel or executable error is the one reported.
  const Case cases[] = {
      {"cms.test/api", "", "Game.exe", "api_url inválida: usa http:// o https://"},
      {"ftp://cms.test/api", "", "Game.exe", "api_url inválida: usa http:// o https://"},
      {server_.URL("/api/v1/launcher"), "panel.test", "Game.exe",
       "panel_url inválida: usa http:// o https://"},
      {server_.URL("/api/v1/launcher"), "", "", "game_executable no puede estar vacío"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    Config cfg = config_;
    cfg.APIURL = c.api;
    cfg.PanelURL = c.panel;
    cfg.GameExecutable = c.game;
    auto p = FetchPayload(*client_, cfg);
    ASSERT_FALSE(p);
    EXPECT_EQ(p.error().message(), c.error);
    auto a = FetchAccessControl(*client_, cfg);
    ASSERT_FALSE(a);
    EXPECT_EQ(a.error().message(), c.error);
  }
  // Validation runs before any request: the server saw none across all eight calls.
  EXPECT_TRUE(Seen().empty());
}

TEST_F(CMSFetchTest, TimeOutIsTheConfiguredSeconds) {
  // Both routes hold their replies back while the timeout is 1 second, so each fetch must fail
  // without the HTTP-status wording, meaning the timeout ended it.
  Serve("/api/v1/launcher", {200, R"({"ok": true})", "", /*stall=*/true});
  Serve("/api/v1/launcher/access", {200, R"({"ok": true})", "", /*stall=*/true});
  config_.RequestTimeoutSeconds = 1;  // unnormalised, as a record kept at start can be
  auto p = FetchPayload(*client_, config_);
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().message().find("API respondió"), std::string::npos) << p.error().message();
  auto a = FetchAccessControl(*client_, config_);
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error().message().find("access API"), std::string::npos) << a.error().message();
}

// Seconds map to exact milliseconds with no clamping, 61 to 61000 and 600 to 600000, and zero or a
// negative count gives no timeout.
TEST(CMSRequestTimeoutTest, ExactSecondsAndNoneAtZeroOrBelow) {
  Config c;
  const std::pair<int64_t, std::optional<std::chrono::milliseconds>> cases[] = {
      {0, std::nullopt}, {-5, std::nullopt}, {1, std::chrono::milliseconds(1000)},
      {61, std::chrono::milliseconds(61000)}, {600, std::chrono::milliseconds(600000)},
  };
  for (const auto& [seconds, want] : cases) {
    c.RequestTimeoutSeconds = seconds;
    EXPECT_EQ(CmsRequestTimeout(c), want) << seconds;
  }
}

// A missing or empty access object gives a default AccessControl, extra top-level keys are
// ignored, and errors carry an access prefix that tells them from payload errors; the body limit
// here is kAccessBodyLimit.
TEST_F(CMSFetchTest, AccessDocument) {
  struct Case {
    const char* name;
    Route route;
    std::string error;  // a trailing "*" matches a prefix
    AccessControl want;
  };
  AccessControl maintenance;
  maintenance.Status = "maintenance";
  maintenance.Maintenance = true;
  maintenance.Message = "Volvemos pronto";
  maintenance.MaintenanceETA = "20:00";
  const Case cases[] = {
      {"empty access", {200, R"({"ok": true, "access": {}})"}, "", {}},
      {"no access key", {200, R"({"ok": true})"}, "", {}},
      {"values", {200, R"({"ok": true, "extra": 1, "access": {"status": "maintenance",
          "maintenance": true, "message": "Volvemos pronto", "maintenance_eta": "20:00"}})"},
       "", maintenance},
      {"ok false", {200, R"({"ok": false, "access": {"status": "open"}})"},
       "access API respondió ok=false", {}},
      {"ok missing", {200, R"({"access": {"status": "open"}})"}, "access API respondió ok=false",
       {}},
      {"503", {503, R"({"ok": true})"}, "access API respondió HTTP 503", {}},
      {"wrong type", {200, R"({"ok": true, "access": {"maintenance": "yes"}})"},
       "access JSON inválido: json: cannot unmarshal string into field "
       "AccessDocument.access.maintenance of type bool",
       {}},
      {"exactly 128 KiB", {200, JSONOfSize(R"({"ok": true, "access": {"status": "maintenance",
          "maintenance": true, "message": "Volvemos pronto", "maintenance_eta": "20:00"}})",
                                           kAccessBodyLimit)},
       "", maintenance},
      {"one byte over 128 KiB", {200, JSONOfSize(R"({"ok": true})", kAccessBodyLimit + 1)},
       "access JSON inválido: json: *", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Serve("/api/v1/launcher/access", c.route);
    auto a = FetchAccessControl(*client_, config_);
    if (c.error.empty()) {
      ASSERT_TRUE(a) << a.error().message();
      EXPECT_EQ(*a, c.want);
    } else if (c.error.ends_with("*")) {
      ASSERT_FALSE(a);
      EXPECT_TRUE(a.error().message().starts_with(c.error.substr(0, c.error.size() - 1)))
          << a.error().message();
    } else {
      ASSERT_FALSE(a);
      EXPECT_EQ(a.error().message(), c.error);
    }
  }
}

TEST_F(CMSFetchTest, AccessDocumentSitsBesideThePayload) {
  Serve("/sub/api/v1/launcher/access", {200, R"({"ok": true, "access": {"status": "open"}})"});
  // The access URL is the API URL's path plus /access, keeping the /sub prefix and dropping the
  // query; target, which includes any query, shows none was sent.
  config_.APIURL = server_.URL("/sub/api/v1/launcher?lang=es");
  auto a = FetchAccessControl(*client_, config_);
  ASSERT_TRUE(a) << a.error().message();
  EXPECT_EQ(a->Status, "open");
  auto seen = Seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, "/sub/api/v1/launcher/access");
  EXPECT_EQ(seen[0].get_header_value("Accept"), "application/json");
  // Unlike the payload request, the access request asks for no-cache.
  EXPECT_EQ(seen[0].get_header_value("Cache-Control"), "no-cache");
  EXPECT_EQ(seen[0].get_header_value("User-Agent"), "Brightfold-Native-Launcher/1.3.1");
}

}  // namespace
}  // namespace common
