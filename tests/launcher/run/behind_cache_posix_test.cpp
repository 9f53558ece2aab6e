// Rollouts behind a caching proxy: nginx as the realm's static host, and in
// front of it nginx with proxy_cache, the query string in the key: the
// payload and the access document never kept, the one-folder manifest a few
// seconds (the guide says ten), everything else below /patch/ for a day,
// version folders' manifests included (longer than the guide now says for
// those, as a cache told to keep what looks static does). A launcher of a
// realm that signs asks the cache, on a clock slowed to a thousandth so that
// its pauses and the cache's lifetimes meet in seconds.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/base/format.h"
#include "common/base/json.h"
#include "common/net/http.h"
#include "common/os/file.h"
#include "common/os/file_info.h"
#include "launcher/run/patch_run.h"
#include "launcher/state/patch_state.h"
#include "launcher/state/refresh.h"
#include "support/background_process.h"
#include "support/contains.h"
#include "support/launcher_fixture.h"
#include "support/loopback_only_client.h"
#include "support/stand_in_cms.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "support/test_clock.h"
#include "support/test_server.h"
#include "support/wait.h"

namespace launcher {
namespace {

using common::json::Value;
using testing_support::Contains;
using testing_support::ReadAll;
using testing_support::RunResult;
using testing_support::RunTool;
using testing_support::TempDir;

constexpr const char* kNginx = "/usr/sbin/nginx";

// The launcher's time runs a thousand times as fast as the real one: a
// refresh loop waits 30 ms between fetches instead of spinning, a retry
// after a minute comes 60 ms later.
class PacedClock : public testing_support::TestClock {
 public:
  void SleepFor(std::chrono::milliseconds d) override {
    TestClock::SleepFor(d);
    std::this_thread::sleep_for(d / 1000);
  }
};

class BehindCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kNginx)) GTEST_SKIP() << kNginx << " is not installed";
    origin_ = testing_support::UnusedLoopbackPort();
    cache_ = testing_support::UnusedLoopbackPort();
    ASSERT_TRUE(common::os::MakeDirs(root_.File("www/api")));
    ASSERT_TRUE(common::os::MakeDirs(root_.File("tmp")));
    Value payload = common::json::Parse(ReadAll(testing_support::SourcePath("demo/site/payload.json")))
                        .value();
    payload["access"]["client_update_required"] = true;
    WritePayload(payload);
    root_.Write("www/api/access.json",
                Value{{"ok", true}, {"access", payload["access"]}}.dump());
    const std::string r = root_.path();
    root_.Write("nginx.conf", common::Sprintf(R"(daemon off;
master_process off;
pid %s/nginx.pid;
error_log %s/error.log;
events { worker_connections 64; }
http {
  log_format cache '$server_port "$request" $status $upstream_cache_status';
  access_log %s/access.log cache;
  client_body_temp_path %s/tmp;
  proxy_temp_path %s/tmp;
  fastcgi_temp_path %s/tmp;
  uwsgi_temp_path %s/tmp;
  scgi_temp_path %s/tmp;
  proxy_cache_path %s/cache levels=1:2 keys_zone=realm:1m inactive=1d use_temp_path=off;

  # The realm's static host.
  server {
    listen 127.0.0.1:%d;
    root %s/www;
    location = /api/v1/launcher {
      default_type application/json;
      add_header Cache-Control "no-cache";
      alias %s/www/api/payload.json;
    }
    location = /api/v1/launcher/access {
      default_type application/json;
      add_header Cache-Control "no-cache";
      alias %s/www/api/access.json;
    }
    location /patch/ {
      types { }
      default_type application/octet-stream;
      gzip off;
    }
  }

  # The cache in front of it, where the launchers go.
  server {
    listen 127.0.0.1:%d;
    proxy_cache realm;
    proxy_cache_key $scheme$host$request_uri;
    proxy_cache_lock on;
    add_header X-Cache-Status $upstream_cache_status always;
    location = /api/v1/launcher {
      proxy_pass http://127.0.0.1:%d;
      proxy_cache off;
    }
    location = /api/v1/launcher/access {
      proxy_pass http://127.0.0.1:%d;
      proxy_cache off;
    }
    location /patch/ {
      proxy_pass http://127.0.0.1:%d;
      proxy_cache_valid 200 1d;
    }
    location = /patch/manifest.json {
      proxy_pass http://127.0.0.1:%d;
      proxy_cache_valid 200 3s;
    }
  }
}
)",
                                              r, r, r, r, r, r, r, r, r, origin_, r, r, r, cache_,
                                              origin_, origin_, origin_, origin_));
    nginx_ = std::make_unique<testing_support::BackgroundProcess>(
        kNginx, std::vector<std::string>{"-c", root_.File("nginx.conf"), "-p", r},
        root_.File("nginx-output.log"));
    ASSERT_TRUE(nginx_->started());
    auto probe = common::http::NewClient(std::chrono::seconds(5));
    ASSERT_TRUE(testing_support::WaitUntil([&] {
      common::http::ResponseHandler ignore;
      auto head = probe->Get(common::http::Request{API()}, ignore);
      return (head && head->status == 200) || !nginx_->Running();
    }));
    ASSERT_TRUE(nginx_->Running()) << ReadAll(root_.File("nginx-output.log"))
                                   << ReadAll(root_.File("error.log"));

    RunResult key = RunTool({"key", "generate", "--out", root_.File("realm.key")});
    ASSERT_EQ(key.exit_code, 0) << key.err;
    const std::string public_key = key.out.substr(0, key.out.find('\n'));
    f_ = std::make_unique<testing_support::LauncherFixture>([&](common::Config& c) {
      c.APIURL = API();
      c.UpdatePublicKeys = {public_key};
    });
    f_->ctx = std::make_unique<LauncherContext>(f_->ctx->layout, *f_->ctx->state.config(),
                                                f_->window, clock_,
                                                testing_support::LoopbackOnlyClients());
  }

  std::string API() const {
    return "http://127.0.0.1:" + std::to_string(cache_) + "/api/v1/launcher";
  }

  void WritePayload(const Value& payload) {
    ASSERT_TRUE(common::os::WriteFileAtomic(root_.File("www/api/payload.json"), payload.dump(2)));
  }

  // The payload names version's tree below /patch/ (the one folder when
  // folder is empty), replaced in one step.
  void Announce(const std::string& version, const std::string& folder) {
    Value payload = common::json::Parse(ReadAll(root_.File("www/api/payload.json"))).value();
    const std::string base = folder.empty() ? "/patch/" : "/patch/" + folder + "/";
    payload["patcher"] = {{"enabled", true},
                          {"version", version},
                          {"manifest_url", base + "manifest.json"},
                          {"files_base_url", base + "files/"}};
    WritePayload(payload);
  }

  // brightfold-tool publish of the client holding readme, as version, into
  // the host's folder below www/ (signed with the realm's key).
  void Publish(const std::string& readme, const std::string& version, const std::string& folder,
               std::vector<std::string> more = {}) {
    client_.Write("Readme.txt", readme);
    client_.Write("Data/Mapa.pak", std::string(40000, 'm'));
    std::vector<std::string> args = {"publish", client_.path(), root_.File("www/" + folder),
                                     "--version", version, "--key", root_.File("realm.key")};
    args.insert(args.end(), more.begin(), more.end());
    RunResult published = RunTool(args);
    ASSERT_EQ(published.exit_code, 0) << published.err;
  }

  // The cache's answers to GET path, in order ("MISS", "HIT", "EXPIRED").
  std::vector<std::string> CacheAnswers(const std::string& path) {
    std::vector<std::string> out;
    const std::string log = ReadAll(root_.File("access.log"));
    const std::string request = std::to_string(cache_) + " \"GET " + path + " ";
    for (size_t pos = 0, end; (end = log.find('\n', pos)) != std::string::npos; pos = end + 1) {
      const std::string line = log.substr(pos, end - pos);
      if (line.starts_with(request)) out.push_back(line.substr(line.rfind(' ') + 1));
    }
    return out;
  }

  // Runs the refresh loop (an open launcher) until done or 20 s, then stops
  // it. Each background run's start, on the launcher's clock, is recorded.
  bool OpenLauncherUntil(const std::function<bool()>& done,
                         std::vector<common::os::Clock::TimePoint>* starts = nullptr) {
    LauncherContext& ctx = *f_->ctx;
    std::thread loop([&] {
      refreshLoop(ctx, [&] {
        if (starts) starts->push_back(clock_.Now());
        runPatchUpdate(ctx, /*interactive=*/false);
      });
    });
    const bool reached = testing_support::WaitUntil(done, std::chrono::seconds(20));
    ctx.state.quitting = 1;
    loop.join();
    ctx.state.quitting = 0;
    return reached;
  }

  LauncherContext& ctx() { return *f_->ctx; }
  std::string Log() const { return f_->Log(); }
  std::string Installed(const std::string& path) const { return ReadAll(f_->dir().File(path)); }

  PacedClock clock_;
  TempDir root_, client_;
  int origin_ = 0, cache_ = 0;
  std::unique_ptr<testing_support::BackgroundProcess> nginx_;
  std::unique_ptr<testing_support::LauncherFixture> f_;
};

// Version folders. The documented rollback of old, the older manifest signed
// again under a higher sequence at its own address, meets the copy the cache
// kept: that older signed manifest is refused, as any replay, and a client
// that matches the manifest last accepted stays playable (one that does not
// stays blocked). The rollback the guide now gives, the old content published
// under a new version folder, reaches an open launcher at its next refresh.
TEST_F(BehindCacheTest, AReplayedManifestBlocksNoMatchingClientAndARollbackFolderReachesLaunchers) {
  const std::string v1 = "Notas 2026.12.1\n", v2 = "Notas 2026.12.2\n";
  Publish(v1, "2026.12.1", "patch/2026.12.1", {"--sequence", "1"});
  Announce("2026.12.1", "2026.12.1");
  runPatchUpdate(ctx(), false);
  ASSERT_EQ(ctx().patch.patchGate.load(), patchGateReady) << Log();
  Publish(v2, "2026.12.2", "patch/2026.12.2", {"--sequence", "2"});
  Announce("2026.12.2", "2026.12.2");
  runPatchUpdate(ctx(), false);
  ASSERT_EQ(ctx().patch.patchGate.load(), patchGateReady) << Log();
  ASSERT_EQ(Installed("Readme.txt"), v2);

  // The old way back: 2026.12.1's manifest signed again at its address.
  RunResult resigned = RunTool({"sign", root_.File("www/patch/2026.12.1/manifest.json"), "--key",
                                root_.File("realm.key"), "--kind", "patch-manifest", "--resign",
                                "--sequence", "3"});
  ASSERT_EQ(resigned.exit_code, 0) << resigned.err;
  Announce("2026.12.1", "2026.12.1");
  runPatchUpdate(ctx(), false);
  EXPECT_EQ(CacheAnswers("/patch/2026.12.1/manifest.json"),
            (std::vector<std::string>{"MISS", "HIT"}));
  EXPECT_EQ(ctx().patch.patchGate.load(), patchGateReady) << Log();
  EXPECT_TRUE(Contains(Log(), "PATCH WARNING manifest rechazado: secuencia 1 anterior a la ya "
                              "aceptada 2 (posible reproducción de un documento antiguo); the "
                              "client kept matches the last accepted manifest version=2026.12.2"))
      << Log();
  EXPECT_EQ(Installed("Readme.txt"), v2);

  f_->dir().Write("Readme.txt", "edited by hand\n");
  runPatchUpdate(ctx(), false);
  EXPECT_EQ(ctx().patch.patchGate.load(), patchGateBlocked);
  EXPECT_EQ(ctx().patch.snapshot().LastError,
            "manifest rechazado: secuencia 1 anterior a la ya aceptada 2 (posible reproducción de "
            "un documento antiguo)");
  f_->dir().Write("Readme.txt", v2);

  // The guide's way back: 2026.12.1's content as 2026.12.3, in a folder of
  // its own, announced to a launcher left open.
  Publish(v1, "2026.12.3", "patch/2026.12.3");
  std::vector<common::os::Clock::TimePoint> starts;
  common::os::Clock::TimePoint announced{};
  bool done = false;
  std::thread operator_([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Announce("2026.12.3", "2026.12.3");
    // Read once the new payload is in place: a fetch that began before it
    // reads the old one, and the next comes one refresh later.
    announced = clock_.Now();
    done = true;
  });
  const bool reached = OpenLauncherUntil(
      [&] { return Contains(Log(), "PATCH OK version=2026.12.3"); }, &starts);
  operator_.join();
  ASSERT_TRUE(reached && done) << Log();
  EXPECT_EQ(Installed("Readme.txt"), v1);
  EXPECT_EQ(ctx().patch.patchGate.load(), patchGateReady);
  ASSERT_FALSE(starts.empty());
  // Within one refresh of the payload (30 s of the launcher's time).
  EXPECT_LE(starts.back() - announced, std::chrono::seconds(31));
  EXPECT_TRUE(f_->window.boxes().empty());
}

// The one-folder layout, with both of its cache rules (the manifest kept
// briefly, the query string in the key). A release published while the
// cache still holds the older manifest: the open launcher's run installs that
// one, records its version rather than the one announced, and tries again
// until the cache's copy has expired and the two agree, without ACTUALIZAR.
TEST_F(BehindCacheTest, TheOneFolderLayoutConvergesOnceTheCachedManifestExpires) {
  const std::string f1 = "Notas 2026.12.1\n", f2 = "Notas 2026.12.2\n";
  Publish(f1, "2026.12.1", "patch");
  Announce("2026.12.1", "");
  runPatchUpdate(ctx(), false);
  ASSERT_EQ(ctx().patch.patchGate.load(), patchGateReady) << Log();
  Publish(f2, "2026.12.2", "patch", {"--replace"});
  Announce("2026.12.2", "");

  ASSERT_TRUE(OpenLauncherUntil([&] { return Contains(Log(), "PATCH OK version=2026.12.2"); }))
      << Log();
  const std::vector<std::string> answers = CacheAnswers("/patch/manifest.json");
  ASSERT_GE(answers.size(), 3u);
  EXPECT_EQ(answers.front(), "MISS");
  EXPECT_EQ(answers[1], "HIT") << "the first run for 2026.12.2 read the cache's older copy";
  EXPECT_EQ(answers.back(), "EXPIRED");
  EXPECT_TRUE(Contains(Log(), "PATCH installed version=2026.12.1 while the payload announces "
                              "2026.12.2 (a cache may still serve the older manifest); trying "
                              "again in 60 s"))
      << Log();
  EXPECT_EQ(Installed("Readme.txt"), f2);
  EXPECT_EQ(ctx().patch.runPatchVersion(), "2026.12.2");
  EXPECT_FALSE(announcesNewPatch(ctx()));
  EXPECT_EQ(ctx().patch.patchGate.load(), patchGateReady);
  EXPECT_TRUE(f_->window.boxes().empty());
}

}  // namespace
}  // namespace launcher
