// brightfold-tool cms check against a stand-in CMS on 127.0.0.1.

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

#include "common/base/json.h"
#include "common/base/signature.h"
#include "common/base/version.h"
#include "common/config/config.h"
#include "common/os/file.h"
#include "common/os/file_info.h"
#include "common/selfupdate/launcher_build.h"
#include "support/fake_launcher_build.h"
#include "support/signed_site.h"
#include "support/stand_in_cms.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace {

using common::ExecutableKind;
using common::json::Value;
using testing_support::ExecutableFileName;
using testing_support::FakeLauncherBuild;
using testing_support::NewSigningKey;
using testing_support::SignSite;
using testing_support::StandInCms;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::SiblingProgram;
using testing_support::TempDir;
using testing_support::TestServer;

// Launcher payload served at /sub/api/v1/launcher. It has two servers: one online with 812 of 1000
// players, and one offline with no players, capacity or occupancy. It also has one event, three
// news items and two changelog entries. The patch manifest address starts with a slash and the
// update manifest address does not; the tests expect the first under /sub and the second at the
// host's root.
constexpr const char* kPayload = R"({
  "ok": true, "version": "42", "generated_at": "2025-03-01T18:04:05Z",
  "realm": {"name": "Aurora", "season": "S3", "server_type": "PvP", "exp_regular": "x50",
            "drop_rate": "x10"},
  "servers": [
    {"server_code": 1, "server_name": "Ignis", "status": "online", "is_online": true,
     "players": 812, "capacity": 1000, "capacity_configured": true, "occupancy_percent": 81.2,
     "load_level": "high"},
    {"server_code": 2, "server_name": "Aqua", "status": "offline", "is_online": false}
  ],
  "events": [{"name": "Castle Siege"}],
  "news": [{"id": 1}, {"id": 2}, {"id": 3}],
  "changelog": [{"id": 9}, {"id": 10}],
  "patcher": {"enabled": true, "manifest_url": "/patch/manifest.json",
              "files_base_url": "https://cdn.aurora.test/files/"},
  "launcher_update": {"enabled": true, "manifest_url": "launcher/update.json"}
})";

// Access document for a maintenance state: play is disabled, with a message, an ETA and an enabled
// minimum launcher version of 1.3.0.
constexpr const char* kAccess = R"({"ok": true, "access": {
  "status": "maintenance", "play_enabled": false, "maintenance": true, "emergency_lock": false,
  "message": "Volvemos a las 20:00", "minimum_launcher_version_enabled": true,
  "minimum_launcher_version": "1.3.0", "maintenance_eta": "20:00 UTC"}})";

// Fixture that serves canned JSON bodies and headers per path from a local TestServer. It also
// writes a fake executable and a configuration file that points at that server. Check runs the
// tool's cms check against them.
class CmsCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every GET path matches this handler, and a path with no body set answers 404. The lock is
    // needed because tests change bodies_ and headers_ while the server thread reads them.
    server_.server().Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mu_);
      auto it = bodies_.find(req.path);
      if (it == bodies_.end()) {
        res.status = 404;
        return;
      }
      res.status = it->second.first;
      res.set_content(it->second.second, "application/json");
      // headers_[path] adds an empty list for a path that was never given headers, so paths
      // without headers simply send none.
      for (const auto& [name, value] : headers_[req.path]) res.set_header(name, value);
    });
    server_.Start();
    Serve("/sub/api/v1/launcher", 200, kPayload);
    Serve("/sub/api/v1/launcher/access", 200, kAccess);
    // These bytes are not a launcher build, so the tool uses its own version; this is the "this
    // tool's version" case of the verdict test.
    exe_ = dir_.Write("BrightfoldLauncher.exe", "MZ not really a launcher");
    // The configuration embeds server_.URL, which needs the port that Start has bound, so it is
    // written after Start.
    config_ = dir_.Write("cms.json", R"({"api_url": ")" + server_.URL("/sub/api/v1/launcher") +
                                         R"(", "request_timeout_seconds": 10})");
  }

  // Replaces the status and body for path; the next request to that path sees the new answer.
  void Serve(const std::string& path, int status, std::string body) {
    std::lock_guard lock(mu_);
    bodies_[path] = {status, std::move(body)};
  }

  // Header fields sent with the answers of path from now on.
  void ServeHeaders(const std::string& path,
                    std::vector<std::pair<std::string, std::string>> headers) {
    std::lock_guard lock(mu_);
    headers_[path] = std::move(headers);
  }

  // exe_ and config_ are read at call time, so a test that rewrites either one changes every later
  // Check. extra is appended after the fixed arguments.
  RunResult Check(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"cms", "check", "--exe", exe_, "--config", config_};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunProgram(SiblingProgram("brightfold-tool"), args);
  }

  TempDir dir_;
  std::string exe_;
  std::string config_;
  std::mutex mu_;
  std::map<std::string, std::pair<int, std::string>> bodies_;
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> headers_;
  TestServer server_;  // last: stops before what its handler uses
};

// Each expected line is searched for on its own, so neither their order nor any extra output is
// checked. base is the server's address with an empty path, used to build the resolved endpoint
// addresses.
TEST_F(CmsCheckTest, TextReport) {
  RunResult r = Check();
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::string base = server_.URL("");
  for (const std::string& line : {
           "CMS: " + server_.URL("/sub/api/v1/launcher") + "\n",
           std::string("realm: \"Aurora\", season \"S3\", type \"PvP\", exp \"x50\", drop \"x10\"\n"),
           std::string("servers: 2 (1 online, 812 players online)\n"),
           std::string("  \"Ignis\" [1]: online, status \"online\", 812 players, capacity 1000, "
                       "load high (81.2%)\n"),
           std::string("  \"Aqua\" [2]: offline, status \"offline\", 0 players, capacity not "
                       "configured, load -\n"),
           std::string("events: 1\nnews: 3\nchangelog: 2\n"),
           std::string("  status: \"maintenance\"\n  play_enabled: false\n  maintenance: true\n"
                       "  emergency_lock: false\n"
                       "  minimum launcher version: \"1.3.0\" (enabled)\n"
                       "  message: \"Volvemos a las 20:00\"\n"),
           std::string("  maintenance eta: \"20:00 UTC\"\n"),
           "launcher " + std::string(common::LauncherVersion) +
               " (this tool's version), with its client up to date:\n"
               "  status label: \"MANTENIMIENTO\"\n"
               "  play: blocked, box \"MANTENIMIENTO\": \"Volvemos a las 20:00\\n20:00 UTC\"\n",
           "  access document: " + base + "/sub/api/v1/launcher/access\n",
           "  patch manifest: " + base + "/sub/patch/manifest.json\n",
           std::string("  patch files base: https://cdn.aurora.test/files/\n"),
           "  launcher update manifest: " + base + "/launcher/update.json\n",
       }) {
    EXPECT_NE(r.out.find(line), std::string::npos) << "missing: " << line << "in:\n" << r.out;
  }
}

// Without --config, the tool finds BrightfoldLauncher.json next to the --exe file. Copying config_
// there points it at the same server.
TEST_F(CmsCheckTest, JsonReport) {
  // The configuration beside the launcher, as the launcher itself finds it.
  dir_.Write("BrightfoldLauncher.json", common::os::ReadFile(config_).value_or(""));
  RunResult r = RunProgram(SiblingProgram("brightfold-tool"), {"cms", "check", "--exe", exe_,
                                                               "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto v = common::json::Parse(r.out);
  ASSERT_TRUE(v) << r.out;
  EXPECT_EQ((*v)["realm"]["name"], "Aurora");
  ASSERT_EQ((*v)["servers"].size(), 2u);
  EXPECT_EQ((*v)["servers"][0]["players"], 812);
  EXPECT_EQ((*v)["servers"][0]["occupancy_percent"], 81.2);
  // Aqua's entry has no occupancy_percent, so the report gives null rather than zero.
  EXPECT_TRUE((*v)["servers"][1]["occupancy_percent"].is_null());
  EXPECT_EQ((*v)["events"], 1);
  EXPECT_EQ((*v)["news"], 3);
  EXPECT_EQ((*v)["changelog"], 2);
  EXPECT_EQ((*v)["access"]["status"], "maintenance");
  EXPECT_EQ((*v)["access"]["play_enabled"], false);
  EXPECT_EQ((*v)["access"]["minimum_launcher_version_enabled"], true);
  EXPECT_EQ((*v)["access"]["message"], "Volvemos a las 20:00");
  // The endpoints resolve just as in the text report: access and patch manifest under /sub, the
  // update manifest at the root.
  EXPECT_EQ((*v)["endpoints"]["access"], server_.URL("/sub/api/v1/launcher/access"));
  EXPECT_EQ((*v)["endpoints"]["patch_manifest"], server_.URL("/sub/patch/manifest.json"));
  EXPECT_EQ((*v)["endpoints"]["launcher_update_manifest"], server_.URL("/launcher/update.json"));
}

// The verdict comes from the launcher's own rules, for the version of the
// build at --exe unless another is asked for.
TEST_F(CmsCheckTest, VerdictIsTheLaunchersForThatVersion) {
  // Each case sets the access document, an optional fake launcher build at --exe and extra
  // arguments, then checks the launcher section of the JSON report.
  struct Case {
    const char* name;
    std::string access;
    std::string exe;  // empty: not a launcher build
    std::vector<std::string> args;
    std::string label;
    std::string block_message;  // empty: play allowed
    std::string version_from;
  };
  const std::string this_tool = "this tool's version";
  const std::string too_old = "Este servidor requiere Launcher 1.3.0 o superior. Pulsa ACTUALIZAR.";
  // The build case names exe_ as set in SetUp. Each loop pass writes the same file name, so the
  // path in version_from matches.
  const Case cases[] = {
      {"maintenance with its time", kAccess, "", {}, "MANTENIMIENTO",
       "Volvemos a las 20:00\n20:00 UTC", this_tool},
      {"a launcher below the minimum", kAccess, "", {"--launcher-version", "1.2.9"},
       "ACTUALIZACIÓN REQUERIDA", too_old, "--launcher-version"},
      {"the build at --exe is below the minimum", kAccess,
       FakeLauncherBuild(ExecutableKind::kWindows, "1.2.0", ""), {}, "ACTUALIZACIÓN REQUERIDA",
       too_old, "the build at " + exe_},
      {"online", R"({"ok": true, "access": {"status": "online", "play_enabled": true}})", "", {},
       "SERVIDOR DISPONIBLE", "", this_tool},
      // Without a status there is no access information: the flags alone
      // block nothing.
      {"flags without a status",
       R"({"ok": true, "access": {"maintenance": true, "play_enabled": false}})", "", {},
       "SERVIDOR DISPONIBLE", "", this_tool},
      {"locked without a message", R"({"ok": true, "access": {"status": "LOCKED"}})", "", {},
       "ACCESO BLOQUEADO", "El acceso al juego está temporalmente deshabilitado.", this_tool},
  };
  // The cases share one server and one exe_ file; each pass replaces the access document and the
  // executable's content.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Serve("/sub/api/v1/launcher/access", 200, c.access);
    // An empty exe writes the non-launcher bytes again, so a build written by an earlier case does
    // not carry over.
    exe_ = dir_.Write("BrightfoldLauncher.exe", c.exe.empty() ? "MZ not really a launcher" : c.exe);
    std::vector<std::string> args = c.args;
    args.push_back("--json");
    RunResult r = Check(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto v = common::json::Parse(r.out);
    ASSERT_TRUE(v) << r.out;
    const auto& launcher = (*v)["launcher"];
    EXPECT_EQ(launcher["version_from"], c.version_from);
    EXPECT_EQ(launcher["status_label"], c.label);
    EXPECT_EQ(launcher["play_allowed"], c.block_message.empty());
    EXPECT_EQ(launcher["block_message"], c.block_message);
  }
  // A --launcher-version value that is not a version is a usage error: exit code 2 and a message
  // on stderr.
  RunResult wrong = Check({"--launcher-version", "next"});
  EXPECT_EQ(wrong.exit_code, 2);
  EXPECT_NE(wrong.err.find("--launcher-version next is not a version"), std::string::npos);
}

// An address the launcher does not use is not offered as one.
TEST_F(CmsCheckTest, AddressesOfPartsSwitchedOffAreNotShown) {
  std::string payload = kPayload;
  for (const char* part : {R"("patcher": {"enabled": true)", R"("launcher_update": {"enabled": true)"}) {
    std::string on = part;
    // Dropping the last four characters removes "true", so {"enabled": true becomes {"enabled":
    // false.
    std::string off = on.substr(0, on.size() - 4) + "false";
    // Each text must occur in kPayload exactly as written; only its first occurrence is replaced.
    payload.replace(payload.find(on), on.size(), off);
  }
  // Only the payload changes. The access endpoint is still listed in both reports.
  Serve("/sub/api/v1/launcher", 200, payload);
  RunResult text = Check();
  ASSERT_EQ(text.exit_code, 0) << text.err;
  for (const char* line : {"  patch manifest: (patching off)\n", "  patch files base: (patching off)\n",
                           "  launcher update manifest: (updates off)\n"}) {
    EXPECT_NE(text.out.find(line), std::string::npos) << "missing: " << line << "in:\n" << text.out;
  }
  // In JSON, a switched-off address is null rather than the placeholder text used in the text
  // report.
  RunResult json = Check({"--json"});
  auto v = common::json::Parse(json.out);
  ASSERT_TRUE(v) << json.out;
  EXPECT_TRUE((*v)["endpoints"]["launcher_update_manifest"].is_null());
  EXPECT_TRUE((*v)["endpoints"]["patch_manifest"].is_null());
  EXPECT_EQ((*v)["endpoints"]["access"], server_.URL("/sub/api/v1/launcher/access"));
}

// A shared cache that answers with its own copy of either document hides a
// new patch or maintenance from open launchers; its signs are warned about,
// with what to change, and change nothing else of the report.
TEST_F(CmsCheckTest, WarnsOfASharedCacheInFrontOfEitherDocument) {
  using Headers = std::vector<std::pair<std::string, std::string>>;
  // Each case gives headers for both documents, the payload's refresh pause, and the text expected
  // in each document's warning, if any.
  struct Case {
    const char* name;
    Headers payload, access;
    int64_t refresh_seconds;  // the payload's ui.refresh_seconds (0: none, the launcher waits 30)
    const char* payload_sign;  // a part of the payload's warning; nullptr: none
    const char* access_sign;   // the same for the access document
  };
  // The cases fix the rules. The access document's pause is 5 s, and the payload's is 30 s unless
  // refresh_seconds sets it, so max-age=30 gives no warning but 31 does. With a pause of 120,
  // max-age=100 on the payload passes, but max-age=10 on the access document exceeds its 5 s.
  // private, no-store and a forwarded stale request give no warning. s-maxage counts for shared
  // caches even after an earlier max-age=0.
  const Case cases[] = {
      {"no cache in the way",
       {{"Cache-Control", "no-cache"}, {"Age", "0"}, {"X-Cache-Status", "MISS"}},
       {{"Cache-Control", "no-cache, max-age=600"}, {"X-Cache", "MISS, MISS"}}, 0, nullptr,
       nullptr},
      {"a cache hit on the access document", {}, {{"X-Cache-Status", "HIT"}}, 0, nullptr,
       "(X-Cache-Status: HIT)"},
      {"an age on the payload", {{"Age", "120"}}, {}, 0, "(Age: 120)", nullptr},
      {"a hit in words", {{"X-Cache", "Hit from edge"}}, {{"Cache-Status", "EdgeCache; hit"}}, 0,
       "(X-Cache: Hit from edge)", "(Cache-Status: EdgeCache; hit)"},
      {"a stale copy", {}, {{"x-cache-status", "STALE"}}, 0, nullptr, "(x-cache-status: STALE)"},
      // A request the cache forwarded to the host because its copy was stale.
      {"forwarded, not answered from the cache", {}, {{"Cache-Status", "EdgeCache; fwd=stale"}},
       0, nullptr, nullptr},
      {"a lifetime as long as the payload's pause", {{"Cache-Control", "max-age=30"}}, {}, 0,
       nullptr, nullptr},
      {"a lifetime longer than the payload's pause", {{"Cache-Control", "max-age=31"}}, {}, 0,
       "(Cache-Control: max-age=31 (a cache may keep it 31 s, longer than the 30 s between two "
       "fetches))",
       nullptr},
      {"the payload's own pause", {{"Cache-Control", "max-age=100"}}, {}, 120, nullptr, nullptr},
      {"a lifetime longer than the access document's pause", {}, {{"Cache-Control", "max-age=10"}},
       120, nullptr, "longer than the 5 s between two fetches"},
      {"s-maxage is for shared caches", {{"Cache-Control", "max-age=0"},
                                         {"Cache-Control", "public, s-maxage=600"}},
       {}, 0, "a cache may keep it 600 s", nullptr},
      {"kept from shared caches", {{"Cache-Control", "private, max-age=600"}},
       {{"Cache-Control", "no-store, max-age=600"}}, 0, nullptr, nullptr},
  };
  // Headers set by ServeHeaders persist into later cases, so every case sets both lists, including
  // empty ones.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string payload = kPayload;
    if (c.refresh_seconds > 0) {
      // A replace of zero length inserts before "servers"; with 120 it adds "ui":
      // {"refresh_seconds": 120}, at that place.
      payload.replace(payload.find("\"servers\""), 0,
                      "\"ui\": {\"refresh_seconds\": " + std::to_string(c.refresh_seconds) + "}, ");
    }
    Serve("/sub/api/v1/launcher", 200, payload);
    ServeHeaders("/sub/api/v1/launcher", c.payload);
    ServeHeaders("/sub/api/v1/launcher/access", c.access);
    RunResult r = Check({"--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto v = common::json::Parse(r.out);
    ASSERT_TRUE(v) << r.out;
    std::vector<std::string> warnings;
    // A report without a warnings key has no warnings. stderr must hold exactly the same warnings,
    // in order, each prefixed with "warning: ".
    if (v->contains("warnings")) warnings = (*v)["warnings"].get<std::vector<std::string>>();
    std::string err;
    for (const std::string& w : warnings) err += "warning: " + w + "\n";
    EXPECT_EQ(r.err, err);
    // Warnings are told apart by their opening words. For each document, the last matching warning
    // is the one checked.
    for (auto [document, sign] : {std::pair{"the payload came", c.payload_sign},
                                  std::pair{"the access document came", c.access_sign}}) {
      std::string found;
      for (const std::string& w : warnings) {
        if (w.starts_with(document)) found = w;
      }
      if (sign == nullptr) {
        EXPECT_EQ(found, "") << document;
      } else {
        EXPECT_NE(found.find(sign), std::string::npos)
            << "wanted a warning with " << sign << ", got: " << (found.empty() ? "none" : found);
      }
    }
  }

  // The warning names the address and what to change there; the report is
  // the same as without it.
  ServeHeaders("/sub/api/v1/launcher", {});
  // The headers are sent as X-Cache-Status then Age, yet the expected warning lists Age first.
  ServeHeaders("/sub/api/v1/launcher/access", {{"X-Cache-Status", "HIT"}, {"Age", "42"}});
  RunResult text = Check();
  EXPECT_EQ(text.exit_code, 0);
  EXPECT_EQ(text.err,
            "warning: the access document came with signs of a shared cache in the way (Age: 42; "
            "X-Cache-Status: HIT): open launchers see maintenance and locks late, by as long as "
            "the cache keeps its copy. Have every cache in front of the host pass " +
                server_.URL("/sub/api/v1/launcher/access") +
                " through uncached, or revalidate it at every request, with \"Cache-Control: "
                "no-cache\" from the host and no rule of the CDN that overrides it "
                "(docs/operators.md, \"Behind a CDN or a caching proxy\")\n");
  // The verdict still shows the maintenance label, so the warning changed nothing else in the
  // report.
  EXPECT_NE(text.out.find("  status label: \"MANTENIMIENTO\"\n"), std::string::npos) << text.out;
}

// Each failure must exit with 2, put exactly the expected error on stderr and print nothing on
// stdout, in both text and JSON modes.
TEST_F(CmsCheckTest, FailuresPrintTheExactErrorAndExitTwo) {
  struct Case {
    const char* name;
    std::string payload;
    int access_status;
    std::string config;  // empty: the working configuration
    const char* error;
  };
  // A case with a config writes other.json and points config_ at it. config_ is not restored, so
  // every later case keeps that file; the last two cases each set their own.
  const Case cases[] = {
      {"payload ok=false", R"({"ok": false, "realm": {"name": "Aurora"}})", 200, "",
       "API respondió ok=false\n"},
      {"access document refused", kPayload, 503, "", "access API respondió HTTP 503\n"},
      {"unusable api_url", kPayload, 200, R"({"api_url": "cms.aurora.test"})",
       "api_url inválida: usa http:// o https://\n"},
      // Refused whole, so neither this realm nor the defaults' placeholder is asked.
      {"a value of the wrong type", kPayload, 200,
       R"({"api_url": ")" + server_.URL("/sub/api/v1/launcher") + R"(", "close_on_launch": "no"})",
       "json: cannot unmarshal string into field Config.close_on_launch of type bool\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Serve("/sub/api/v1/launcher", 200, c.payload);
    Serve("/sub/api/v1/launcher/access", c.access_status, kAccess);
    if (!c.config.empty()) config_ = dir_.Write("other.json", c.config);
    // Each case runs twice: once for the text report, then once with --json.
    for (bool json : {false, true}) {
      RunResult r = Check(json ? std::vector<std::string>{"--json"} : std::vector<std::string>{});
      EXPECT_EQ(r.exit_code, 2);
      EXPECT_EQ(r.err, c.error);
      EXPECT_EQ(r.out, "");
    }
  }
}

// --manifests and --deep against the stand-in CMS serving the demo site:
// what a launcher would meet fetching each published document and file.
TEST(CmsCheckPublishedTest, FindingsAreWhatALauncherWouldMeet) {
  // A fresh signing key for this test; public_key is its printed form, passed with --public-key.
  const common::PrivateKey key = NewSigningKey();
  const std::string public_key = common::FormatPublicKey(common::PublicKeyOf(key));
  // The bytes of a helper program built beside the test executable are published as the launcher
  // build. They are empty if the file cannot be read.
  const std::string child = common::os::ReadFile(SiblingProgram("brightfold_test_child")).value_or("");
  // Writes the build into the site's launcher folder, sets launcher_version in site.json and turns
  // launcher updates on in the payload. The results of MakeDirs and WriteFileAtomic are discarded.
  auto publish_launcher = [&child](StandInCms& cms, const std::string& version) {
    (void)common::os::MakeDirs(cms.site() + "/launcher");
    (void)common::os::WriteFileAtomic(cms.site() + "/launcher/" + ExecutableFileName("BrightfoldLauncher"), child);
    cms.EditJson("site.json", [&](Value& s) { s["launcher_version"] = version; });
    cms.EditJson("payload.json", [](Value& p) { p["launcher_update"]["enabled"] = true; });
  };
  // One finding to look for in the report's published list: its subject, its ok flag and a part of
  // its text.
  struct Expected {
    std::string subject;
    bool ok;
    std::string text;  // a part of the finding's text
  };
  struct Case {
    const char* name;
    std::function<void(StandInCms&)> setup;
    std::vector<std::string> args;
    int exit_code;
    std::vector<Expected> findings;
  };
  // Every case with a finding whose ok is false expects exit code 1; the rest expect 0. Only the
  // listed findings are checked, so others may appear too.
  const Case cases[] = {
      {"the demo site, deep", [](StandInCms&) {}, {"--deep"}, 0,
       {{"patch manifest", true, "version \"2026.12.1\""},
        {"patch manifest", true, "unsigned check"},
        {"patch files on the host", true, "files, each of the manifest's size"},
        {"launcher update manifest", true, "not checked: launcher updates are off"}}},
      {"signed with the key asked for", [&](StandInCms& cms) { SignSite(cms, key); },
       {"--manifests", "--public-key", public_key}, 0,
       {{"patch manifest", true, "signed, sequence "}}},
      {"unsigned where a key is asked for", [](StandInCms&) {},
       {"--manifests", "--public-key", public_key}, 1,
       {{"patch manifest", false, "manifest rechazado"}}},
      {"the manifest missing",
       [](StandInCms& cms) { ASSERT_TRUE(cms.Fault("/patch/manifest.json", "status=404")); },
       {"--deep"}, 1, {{"patch manifest", false, "manifest respondió HTTP 404"}}},
      {"a file missing and one of another size",
       [](StandInCms& cms) {
         // Readme.txt answers 404 and Sound.pak answers a 3-byte body, so two files fail the deep
         // check.
         ASSERT_TRUE(cms.Fault("/patch/files/Readme.txt", "status=404"));
         ASSERT_TRUE(cms.Fault("/patch/files/Data/Sound.pak", "body=abc"));
       },
       {"--deep"}, 1,
       {{"patch files on the host", false, "2 of "},
        {"\"Readme.txt\"", false, "HTTP 404"},
        {"\"Data/Sound.pak\"", false, "the host has 3 bytes, the manifest says 262144"}}},
      {"the payload announcing another patch",
       [](StandInCms& cms) {
         cms.EditJson("payload.json", [](Value& p) { p["patcher"]["version"] = "2026.12.2"; });
       },
       {"--manifests"}, 1,
       {{"patch manifest", false,
         "the payload announces version \"2026.12.2\", the manifest is \"2026.12.1\""}}},
      {"a launcher build below the minimum version",
       [&](StandInCms& cms) { publish_launcher(cms, "1.2.0"); }, {"--deep"}, 1,
       {{"launcher update manifest", true, "version \"1.2.0\""},
        {"launcher update manifest", false,
         "the minimum launcher version \"1.3.0\" is above the published build \"1.2.0\""},
        {"launcher build on the host", true, "of the manifest's size"}}},
  };
  // Each case gets its own StandInCms and folder, so faults and edits do not carry over between
  // cases.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StandInCms cms;
    ASSERT_TRUE(cms.ready()) << cms.failure();
    c.setup(cms);
    TempDir dir;
    std::string config = dir.Write("cms.json", R"({"api_url": ")" + cms.APIURL() + R"("})");
    // --exe names a file that is never written, so there is no launcher build at that path.
    std::vector<std::string> args = {"cms", "check", "--exe", dir.File("none.exe"),
                                     "--config", config, "--json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = RunProgram(SiblingProgram("brightfold-tool"), args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    auto v = common::json::Parse(r.out);
    ASSERT_TRUE(v) << r.out << r.err;
    const Value& found = (*v)["published"];
    for (const Expected& want : c.findings) {
      bool seen = false;
      // seen becomes true once any finding matches subject, ok and text together; where it sits in
      // the list does not matter.
      for (const Value& f : found) {
        seen = seen || (f["subject"] == want.subject && f["ok"] == want.ok &&
                        f["text"].get<std::string>().find(want.text) != std::string::npos);
      }
      // On failure, the whole published list is printed with an indent of two, to compare against
      // the wanted finding.
      EXPECT_TRUE(seen) << want.subject << (want.ok ? ": " : ": PROBLEM: ") << want.text
                        << "\nin " << found.dump(2);
    }
  }
}

}  // namespace
