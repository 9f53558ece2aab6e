// brightfold-cms serving the demo site, as the launcher's tests use it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <httplib.h>

#include "common/base/json.h"
#include "common/base/signed_document.h"
#include "common/base/text.h"
#include "common/os/file.h"
#include "support/signed_site.h"
#include "support/stand_in_cms.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "support/wait.h"

namespace {

using testing_support::StandInCms;

constexpr const char* kAdminType = "application/x-brightfold-admin";

std::string Get(const StandInCms& cms, const std::string& path, int* status = nullptr) {
  httplib::Client client("127.0.0.1", cms.port());
  auto res = client.Get(path.c_str());
  if (status != nullptr) *status = res ? res->status : -1;
  return res ? res->body : "";
}

TEST(StandInCmsTest, ServesTheDemoDocumentsAndSeesEdits) {
  StandInCms cms;
  ASSERT_TRUE(cms.ready()) << cms.failure();

  auto payload = common::json::Parse(Get(cms, "/api/v1/launcher"));
  ASSERT_TRUE(payload);
  EXPECT_EQ((*payload)["ok"], true);
  EXPECT_EQ((*payload)["servers"].size(), 3u);

  auto access = common::json::Parse(Get(cms, "/api/v1/launcher/access"));
  ASSERT_TRUE(access);
  EXPECT_EQ((*access)["access"]["maintenance"], false);

  // An operator switches maintenance on by editing the file.
  std::string edited = R"({"ok":true,"access":{"status":"maintenance","maintenance":true}})";
  std::filesystem::path file = std::filesystem::u8path(cms.site()) / "access.json";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << edited;
  }
  auto after = common::json::Parse(Get(cms, "/api/v1/launcher/access"));
  ASSERT_TRUE(after);
  EXPECT_EQ((*after)["access"]["maintenance"], true);

  int status = 0;
  EXPECT_NE(Get(cms, "/news", &status).find("<html"), std::string::npos);
  EXPECT_EQ(status, 200);
  Get(cms, "/patch/files/..%2Fpayload.json", &status);
  EXPECT_EQ(status, 404) << "files outside the client folder are never served";
  Get(cms, "/launcher/manifest.json", &status);
  EXPECT_EQ(status, 404) << "no launcher update is published: the document is absent";
}

TEST(StandInCmsTest, FaultsAndCounters) {
  StandInCms cms;
  ASSERT_TRUE(cms.ready()) << cms.failure();
  ASSERT_TRUE(cms.Fault("/patch/files/Readme.txt", "status=500,times=2"));
  int status = 0;
  Get(cms, "/patch/files/Readme.txt", &status);
  EXPECT_EQ(status, 500);
  Get(cms, "/patch/files/Readme.txt", &status);
  EXPECT_EQ(status, 500);
  EXPECT_EQ(Get(cms, "/patch/files/Readme.txt", &status), "Bienvenido a Valdoria.\r\n");
  EXPECT_EQ(status, 200);
  EXPECT_EQ(cms.Counters()["/patch/files/Readme.txt"], 3);

  ASSERT_TRUE(cms.Fault("/api/v1/launcher", "body={\"ok\":false}"));
  EXPECT_EQ(Get(cms, "/api/v1/launcher"), "{\"ok\":false}");
  EXPECT_FALSE(cms.Fault("/x", "nonsense=1"));
}

// Off, the administration endpoints answer as paths that do not exist, to
// any caller: nothing a request sends can change what launchers are served.
TEST(StandInCmsTest, AdminEndpointsAreOffUnlessStartedWithThem) {
  StandInCms cms("demo/site", StandInCms::Admin::kOff);
  ASSERT_TRUE(cms.ready()) << cms.failure();
  httplib::Client client("127.0.0.1", cms.port());
  const httplib::Headers token{{"X-Brightfold-Admin-Token", "0123456789abcdef0123456789abcdef"}};
  auto status = [](const httplib::Result& res) { return res ? res->status : -1; };
  EXPECT_EQ(status(client.Post("/admin/faults?path=/api/v1/launcher", token, "status=503",
                               kAdminType)),
            404);
  EXPECT_EQ(status(client.Post("/admin/counters/reset", token, "", kAdminType)), 404);
  EXPECT_EQ(status(client.Delete("/admin/faults", token)), 404);
  EXPECT_EQ(status(client.Get("/admin/counters", token)), 404);
  int payload = 0;
  Get(cms, "/api/v1/launcher", &payload);
  EXPECT_EQ(payload, 200);
}

// A token that could be guessed, or that a header cannot carry whole, keeps
// the server from starting rather than leaving the endpoints open to it.
TEST(StandInCmsTest, AdminTokenFileMustHoldALongVisibleToken) {
  testing_support::TempDir dir;
  const std::string site = dir.File("site");
  std::filesystem::create_directories(std::filesystem::u8path(site));
  struct Case {
    const char* name;
    const char* content;  // nullptr: no file
  };
  const Case cases[] = {
      {"no file", nullptr},
      {"empty", ""},
      {"fifteen characters", "0123456789abcde\n"},
      {"a blank inside", "01234567 89abcdef0123\n"},
      {"a control character", "0123456789abcdef\x01" "0123\n"},
  };
  for (const Case& c : cases) {
    const std::string file = dir.File("token");
    std::filesystem::remove(std::filesystem::u8path(file));
    if (c.content != nullptr) dir.Write("token", c.content);
    // A port file it cannot write ends a server that took the token, rather
    // than leaving this test waiting for it.
    testing_support::RunResult r = testing_support::RunProgram(
        testing_support::SiblingProgram("brightfold-cms"),
        {"--site", site, "--admin-token-file", file, "--port-file", dir.File("missing/port")});
    EXPECT_EQ(r.exit_code, 2) << c.name;
    EXPECT_TRUE(r.err.starts_with("brightfold-cms: admin token")) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.name;
  }
}

// A second listener on a port already held would share the requests with
// the first, each answering some of them unseen: the server refuses the port
// instead, whoever holds it, even one that lets others share it. A port left
// by a server that has just ended is free again at once.
TEST(StandInCmsTest, RefusesAPortAlreadyInUse) {
  testing_support::TempDir dir;
  const std::string site = dir.File("site");
  std::filesystem::create_directories(std::filesystem::u8path(site));
  // The port file cannot be written: a server that took the port ends there
  // (after binding, before serving) rather than leaving this test waiting.
  auto start_on = [&](int port) {
    return testing_support::RunProgram(
        testing_support::SiblingProgram("brightfold-cms"),
        {"--site", site, "--port", std::to_string(port), "--port-file", dir.File("missing/port")});
  };
  auto in_use = [](int port) {
    return "brightfold-cms: cannot listen on 127.0.0.1:" + std::to_string(port) +
           ": the port is already in use (by another brightfold-cms or another server)";
  };
  {
    StandInCms other;
    ASSERT_TRUE(other.ready()) << other.failure();
    testing_support::RunResult r = start_on(other.port());
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(common::TrimSpace(r.err), in_use(other.port())) << "held by another brightfold-cms";
    EXPECT_EQ(r.out, "");
  }
  {
    testing_support::TestServer sharing;  // httplib's own options let others share the port
    sharing.Start();
    testing_support::RunResult r = start_on(sharing.port());
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(common::TrimSpace(r.err), in_use(sharing.port()))
        << "held by a server that lets others share it";
  }
  int port = 0;
  // A connection still open when the server ends leaves the server's side of
  // it waiting to close on that port.
  std::unique_ptr<httplib::Client> client;
  {
    StandInCms ended;
    ASSERT_TRUE(ended.ready()) << ended.failure();
    port = ended.port();
    client = std::make_unique<httplib::Client>("127.0.0.1", port);
    client->set_keep_alive(true);
    ASSERT_TRUE(client->Get("/api/v1/launcher"));
  }
  testing_support::RunResult r = start_on(port);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err.find("in use"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("missing"), std::string::npos) << "ended at the port file: " << r.err;
}

// On, an administration request is taken only with the server's token in
// its header, and never when it bears the marks of a web page's request
// (which could have learnt the token) or a body a page may send unasked.
TEST(StandInCmsTest, AdminRequestsNeedTheTokenAndNothingAPageCouldSend) {
  StandInCms cms;
  ASSERT_TRUE(cms.ready()) << cms.failure();
  const std::string token = cms.admin_token();
  const httplib::Headers admin = cms.AdminHeaders();
  auto with_token = [&](httplib::Headers more) {
    more.insert(admin.begin(), admin.end());
    return more;
  };
  const std::string header = "X-Brightfold-Admin-Token";
  struct Case {
    const char* name;
    int status;
    httplib::Headers headers;
    std::string query = "";  // after path=...
    std::string content_type = kAdminType;
    std::string body = "status=503";
  };
  const Case cases[] = {
      {"no token", 403, {}},
      {"another token", 403, {{header, "x" + token.substr(1)}}},
      {"the token and more", 403, {{header, token + "0"}}},
      {"the token cut short", 403, {{header, token.substr(1)}}},
      {"the token in the query", 403, {}, "&token=" + token},
      {"the token in a cookie", 403, {{"Cookie", header + "=" + token}}},
      {"a page's origin", 403, with_token({{"Origin", cms.URL("")}})},
      {"an opaque origin", 403, with_token({{"Origin", "null"}})},
      {"a cross-site fetch", 403, with_token({{"Sec-Fetch-Site", "cross-site"}})},
      {"a same-site fetch", 403, with_token({{"Sec-Fetch-Site", "same-site"}})},
      {"a form", 415, admin, "", "application/x-www-form-urlencoded"},
      {"a multipart form", 415, admin, "", "multipart/form-data; boundary=b",
       "--b\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\nstatus=503\r\n--b--\r\n"},
      {"plain text", 415, admin, "", "text/plain"},
      {"no content type", 415, admin, "", ""},
      {"a body over eight mebibytes", 413, admin, "", kAdminType,
       "status=503," + std::string(9 << 20, ' ')},
  };
  httplib::Client client("127.0.0.1", cms.port());
  for (const Case& c : cases) {
    auto res = client.Post("/admin/faults?path=/api/v1/launcher" + c.query, c.headers, c.body,
                           c.content_type);
    ASSERT_TRUE(res) << c.name;
    EXPECT_EQ(res->status, c.status) << c.name;
    if (c.status != 413) {
      EXPECT_EQ(res->body, "") << c.name << ": a refusal gives no reason";
    }
  }
  int status = 0;
  Get(cms, "/api/v1/launcher", &status);
  EXPECT_EQ(status, 200) << "a refused request set a fault";
  auto counters = client.Get("/admin/counters");
  EXPECT_EQ(counters ? counters->status : -1, 403);
  auto cleared = client.Delete("/admin/faults", {{"Origin", cms.URL("")}, *admin.begin()});
  EXPECT_EQ(cleared ? cleared->status : -1, 403);

  // What a program on the machine sends: the token, JSON or the
  // administration type, and at most the mark of a request made by no page.
  auto set = client.Post("/admin/faults?path=/api/v1/launcher",
                         with_token({{"Sec-Fetch-Site", "none"}}), R"({"status": 503})",
                         "application/json; charset=utf-8");
  ASSERT_TRUE(set);
  EXPECT_EQ(set->status, 200);
  Get(cms, "/api/v1/launcher", &status);
  EXPECT_EQ(status, 503);
  EXPECT_TRUE(cms.ClearFaults());
  Get(cms, "/api/v1/launcher", &status);
  EXPECT_EQ(status, 200);
}

// However many distinct paths are asked for, the counters keep at most
// 1,000 of them, each key short and printable (the rest are counted
// together), and stay a JSON document.
TEST(StandInCmsTest, CountersStayBoundedWhateverPathsAreAsked) {
  StandInCms cms;
  ASSERT_TRUE(cms.ready()) << cms.failure();
  httplib::Client client("127.0.0.1", cms.port());
  client.set_keep_alive(true);
  ASSERT_TRUE(client.Get("/x%1B%5B2J%FF"));
  ASSERT_TRUE(client.Get("/" + std::string(2000, 'a')));
  constexpr int kMore = 1100;
  for (int i = 0; i < kMore; ++i) ASSERT_TRUE(client.Get("/n/" + std::to_string(i))) << i;

  std::map<std::string, long long> counters = cms.Counters();
  ASSERT_EQ(counters.size(), 1001u);
  EXPECT_EQ(counters["(other paths)"], kMore + 2 - 1000);
  EXPECT_EQ(counters["/x\\x1b[2J\\xff"], 1);
  EXPECT_EQ(counters["/" + std::string(255, 'a') + "..."], 1);
  EXPECT_EQ(counters["/n/997"], 1);
  EXPECT_EQ(counters.count("/n/998"), 0u);
  for (const auto& [key, n] : counters) EXPECT_LE(key.size(), 259u) << key;

  ASSERT_TRUE(client.Post("/admin/counters/reset", cms.AdminHeaders(), "", kAdminType));
  ASSERT_TRUE(client.Get("/n/2000"));
  EXPECT_EQ(cms.Counters(), (std::map<std::string, long long>{{"/n/2000", 1}}));
}

// A request target reaches the operator's console with nothing in it that a
// terminal obeys: control bytes, invalid UTF-8 and direction overrides as
// \xNN, and a long target cut short.
TEST(StandInCmsTest, RequestLogShowsTargetsEscapedAndBounded) {
  StandInCms cms;
  ASSERT_TRUE(cms.ready()) << cms.failure();
  httplib::Client client("127.0.0.1", cms.port());
  client.set_url_encode(false);  // the bytes as a hostile client sends them
  ASSERT_TRUE(client.Get("/a\x1b]0;owned\x07" "b\xff\xe2\x80\xae\\\xc2\x9b\xc3\xb1"));
  ASSERT_TRUE(client.Get("/long/" + std::string(2000, 'z')));
  const std::string shown =
      "GET /a\\x1b]0;owned\\x07b\\xff\\xe2\\x80\\xae\\x5c\\xc2\\x9b\xc3\xb1 404 0";
  auto logged = [&] { return cms.output().find("GET /long/") != std::string::npos; };
  ASSERT_TRUE(testing_support::WaitUntil(logged, std::chrono::seconds(10))) << cms.output();
  const std::string log = cms.output();
  EXPECT_NE(log.find(shown), std::string::npos) << log;
  EXPECT_EQ(log.find('\x1b'), std::string::npos);
  EXPECT_EQ(log.find('\x07'), std::string::npos);
  size_t start = log.find("GET /long/");
  std::string line = log.substr(start, log.find('\n', start) - start);
  if (line.ends_with('\r')) line.pop_back();  // the Windows build's text output
  EXPECT_EQ(line, "GET /long/" + std::string(1024 - 6, 'z') + "... 404 0");
}

// Names Windows keeps for devices are never opened, whatever follows them
// (under Wine, opening AUX held a server thread for good, and a dozen such
// requests stopped the server), while names that only start like one are
// served.
TEST(StandInCmsTest, DeviceNamesAreNeverOpened) {
  StandInCms cms;
  ASSERT_TRUE(cms.ready()) << cms.failure();
  const char* const lookalikes[] = {"auxiliar.html", "com10.html", "console.html", "nul-notas.html",
                                    "LPT.html", "conin.html"};
  for (const char* name : lookalikes) {
    std::ofstream(std::filesystem::u8path(cms.site() + "/pages/" + name), std::ios::binary) << name;
  }
  httplib::Client client("127.0.0.1", cms.port());
  client.set_read_timeout(5, 0);
  for (const char* path :
       {"/pages/AUX", "/pages/aux.html", "/pages/NUL", "/pages/Com1.txt", "/pages/LPT9",
        "/pages/COM0", "/pages/lpt0.log", "/pages/CONIN$", "/pages/conout$.x.y",
        "/pages/AUX%20.txt", "/pages/PRN%20%20", "/pages/prn.", "/pages/COM%C2%B9",
        "/pages/con/x.html", "/patch/files/Data/nul.pak", "/launcher/files/aux"}) {
    auto res = client.Get(path);
    EXPECT_EQ(res ? res->status : -1, 404) << path;
  }
  for (const char* name : lookalikes) {
    auto res = client.Get(std::string("/pages/") + name);
    ASSERT_TRUE(res) << name;
    EXPECT_EQ(res->status, 200) << name;
    EXPECT_EQ(res->body, name);
  }
}

// A path longer than any a site serves is refused before the routes are
// matched. Matching one took a server thread for good in the Windows build,
// and a dozen such requests stopped the server there.
TEST(StandInCmsTest, OverlongPathsAreRefusedAndTheServerGoesOn) {
  StandInCms cms;
  ASSERT_TRUE(cms.ready()) << cms.failure();
  httplib::Client client("127.0.0.1", cms.port());
  client.set_read_timeout(5, 0);
  for (int i = 0; i < 16; ++i) {
    auto res = client.Get("/pages/" + std::string(6000, 'z'));
    ASSERT_EQ(res ? res->status : -1, 414) << i;
  }
  auto longest = client.Get("/pages/" + std::string(2048 - 7, 'z'));
  EXPECT_EQ(longest ? longest->status : -1, 404);
  int status = 0;
  Get(cms, "/api/v1/launcher", &status);
  EXPECT_EQ(status, 200);
}

// A header line longer than any client of a site sends is refused before
// anything parses it. cpp-httplib matches the Range header with std::regex,
// which recurses once per character: in the Windows build a Range of about
// 5,000 bytes took a server thread for good, and eight of them stopped the
// server.
TEST(StandInCmsTest, OverlongRangeHeadersAreRefusedAndTheServerGoesOn) {
  StandInCms cms;
  ASSERT_TRUE(cms.ready()) << cms.failure();
  httplib::Client client("127.0.0.1", cms.port());
  client.set_read_timeout(5, 0);
  // The status, or why there is none.
  auto status = [&client](const std::string& range) {
    int64_t body = 0;
    auto res = client.Get("/patch/files/Data/Textures.pak", {{"Range", range}},
                          [&body](const char*, size_t n) {
                            body += static_cast<int64_t>(n);
                            return body <= (8 << 20);  // the file is 4 MiB
                          });
    return res ? std::to_string(res->status)
               : httplib::to_string(res.error()) + " after " + std::to_string(body) + " bytes";
  };
  std::string whole_file_ranges = "bytes=0-";  // 2,201 of them, 6.6 KB
  for (int i = 1; i < 2201; ++i) whole_file_ranges += ",0-";
  const std::string long_number = "bytes=0-" + std::string(7000, '1');
  for (int i = 0; i < 16; ++i) {
    ASSERT_EQ(status(i % 2 == 0 ? whole_file_ranges : long_number), "400") << i;
  }
  // The longest line taken ("Range: " and the line end count), with the
  // pattern that recursed deepest: answered, as a number too large to be a
  // position.
  EXPECT_EQ(status("bytes=0-" + std::string(2048 - 17, '1')), "416");
  EXPECT_EQ(status("bytes=0-" + std::string(2048 - 16, '1')), "400");
  int api = 0;
  Get(cms, "/api/v1/launcher", &api);
  EXPECT_EQ(api, 200);
}

// A signing site serves each manifest signed as its kind and valid for the
// days it is told; the same document is served as it was signed, and what it
// signs anew carries a higher sequence. No detached signature is served.
TEST(StandInCmsTest, SignsEachManifestAsItsKindWithARisingSequence) {
  StandInCms cms;
  ASSERT_TRUE(cms.ready()) << cms.failure();
  const common::PrivateKey key = testing_support::NewSigningKey();
  const common::PublicKey public_key = common::PublicKeyOf(key);
  std::filesystem::create_directories(std::filesystem::u8path(cms.site() + "/launcher"));
  ASSERT_TRUE(common::os::WriteFileAtomic(
      cms.site() + "/launcher/" + testing_support::ExecutableFileName("BrightfoldLauncher"),
      testing_support::ReadAll(testing_support::LauncherProgram())));
  testing_support::SignSite(cms, key);
  testing_support::EditSiteSettings(cms, [](common::json::Value& s) {
    s["launcher_version"] = "1.4.0";
    s["signed_valid_days"] = 3;
  });

  const common::UtcTime before = common::UtcNow();
  const std::string patch = Get(cms, "/patch/manifest.json");
  auto facts = common::OpenSignedDocument(patch, public_key);
  ASSERT_TRUE(facts) << facts.error().message() << "\n" << patch;
  EXPECT_EQ(facts->kind, common::SignedKind::kPatchManifest);
  EXPECT_GE(facts->sequence, common::UtcTimeNumber(before));
  EXPECT_GE(facts->expires, before + std::chrono::days(3));
  EXPECT_LE(facts->expires, common::UtcNow() + std::chrono::days(3));
  EXPECT_EQ(Get(cms, "/patch/manifest.json"), patch);

  auto update = common::OpenSignedDocument(Get(cms, "/launcher/manifest.json"), public_key);
  ASSERT_TRUE(update) << update.error().message();
  EXPECT_EQ(update->kind, common::SignedKind::kLauncherUpdate);

  ASSERT_TRUE(common::os::WriteFileAtomic(cms.site() + "/client/Readme.txt", "nuevo\n"));
  auto changed = common::OpenSignedDocument(Get(cms, "/patch/manifest.json"), public_key);
  ASSERT_TRUE(changed) << changed.error().message();
  EXPECT_GT(changed->sequence, facts->sequence);

  int status = 0;
  Get(cms, "/patch/manifest.json.sig", &status);
  EXPECT_EQ(status, 404);
}

}  // namespace
