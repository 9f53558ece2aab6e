// brightfold-tool cms check against a stand-in CMS on 127.0.0.1.

#include <gtest/gtest.h>

#include <mutex>

#include "common/base/json.h"
#include "common/config/config.h"
#include "common/os/file.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace {

using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::SiblingProgram;
using testing_support::TempDir;
using testing_support::TestServer;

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

constexpr const char* kAccess = R"({"ok": true, "access": {
  "status": "maintenance", "play_enabled": false, "maintenance": true, "emergency_lock": false,
  "message": "Volvemos a las 20:00", "minimum_launcher_version_enabled": true,
  "minimum_launcher_version": "1.3.0"}})";

class CmsCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.server().Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mu_);
      auto it = bodies_.find(req.path);
      if (it == bodies_.end()) {
        res.status = 404;
        return;
      }
      res.status = it->second.first;
      res.set_content(it->second.second, "application/json");
    });
    server_.Start();
    Serve("/sub/api/v1/launcher", 200, kPayload);
    Serve("/sub/api/v1/launcher/access", 200, kAccess);
    exe_ = dir_.Write("BrightfoldLauncher.exe", "MZ not really a launcher");
    config_ = dir_.Write("cms.json", R"({"api_url": ")" + server_.URL("/sub/api/v1/launcher") +
                                         R"(", "request_timeout_seconds": 10})");
  }

  void Serve(const std::string& path, int status, std::string body) {
    std::lock_guard lock(mu_);
    bodies_[path] = {status, std::move(body)};
  }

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
  TestServer server_;  // last: stops before what its handler uses
};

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
           "  access document: " + base + "/sub/api/v1/launcher/access\n",
           "  patch manifest: " + base + "/sub/patch/manifest.json\n",
           std::string("  patch files base: https://cdn.aurora.test/files/\n"),
           "  launcher update manifest: " + base + "/launcher/update.json\n",
       }) {
    EXPECT_NE(r.out.find(line), std::string::npos) << "missing: " << line << "in:\n" << r.out;
  }
}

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
  EXPECT_TRUE((*v)["servers"][1]["occupancy_percent"].is_null());
  EXPECT_EQ((*v)["events"], 1);
  EXPECT_EQ((*v)["news"], 3);
  EXPECT_EQ((*v)["changelog"], 2);
  EXPECT_EQ((*v)["access"]["status"], "maintenance");
  EXPECT_EQ((*v)["access"]["play_enabled"], false);
  EXPECT_EQ((*v)["access"]["minimum_launcher_version_enabled"], true);
  EXPECT_EQ((*v)["access"]["message"], "Volvemos a las 20:00");
  EXPECT_EQ((*v)["endpoints"]["access"], server_.URL("/sub/api/v1/launcher/access"));
  EXPECT_EQ((*v)["endpoints"]["patch_manifest"], server_.URL("/sub/patch/manifest.json"));
  EXPECT_EQ((*v)["endpoints"]["launcher_update_manifest"], server_.URL("/launcher/update.json"));
}

TEST_F(CmsCheckTest, FailuresPrintTheExactErrorAndExitTwo) {
  struct Case {
    const char* name;
    std::string payload;
    int access_status;
    std::string config;  // empty: the working configuration
    const char* error;
  };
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
    for (bool json : {false, true}) {
      RunResult r = Check(json ? std::vector<std::string>{"--json"} : std::vector<std::string>{});
      EXPECT_EQ(r.exit_code, 2);
      EXPECT_EQ(r.err, c.error);
      EXPECT_EQ(r.out, "");
    }
  }
}

}  // namespace
