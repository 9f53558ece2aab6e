// FetchLauncherUpdateManifest and DownloadLauncherBinary against real HTTP
// servers on 127.0.0.1.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <regex>

#include "common/net/http.h"
#include "common/base/format.h"
#include "common/base/sha256.h"
#include "common/base/signed_document.h"
#include "common/base/text.h"
#include "common/config/request_timeout.h"
#include "common/os/file.h"
#include "common/os/file_info.h"
#include "common/selfupdate/launcher_download.h"
#include "common/selfupdate/native_executable.h"
#include "common/selfupdate/update_manifest.h"
#include "common/selfupdate/update_manifest_fetch.h"
#include "support/open_files.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace common {
namespace {

using namespace std::chrono_literals;
using testing_support::NoOpenHandle;
using testing_support::ReadAll;
using testing_support::ScopedEnv;
using testing_support::Stall;
using testing_support::TempDir;
using testing_support::TestServer;

// Folds only the ASCII letters a to z to upper case, byte by byte, so a hex digest keeps its
// length and digits and differs only in letter case.
std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// A program body of n bytes that starts with this platform's signature.
std::string ProgramBytes(size_t n) {
  // Starting from the platform signature lets the download's executable check pass. If n is
  // shorter than the signature, the loop adds nothing and the whole signature is returned.
  std::string s(NativeExecutableSignature());
  s.reserve(n);
  // Byte i is 'a' + (7i + i/251) mod 26, a pattern that shifts every 251 bytes so the body has no
  // short period.
  for (size_t i = s.size(); i < n; ++i) s += static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return s;
}

// Size and SHA256 are taken from body itself, so downloading exactly that body passes the size and
// digest checks. The other fields are fixed values that pass validation.
LauncherUpdateManifest ManifestFor(const std::string& body) {
  LauncherUpdateManifest m;
  m.Schema = 1;
  m.Version = "1.4.0";
  m.FileURL = "/downloads/launcher";
  m.Size = static_cast<int64_t>(body.size());
  m.SHA256 = Sha256Hex(body);
  return m;
}

class LauncherUpdateHTTPTest : public ::testing::Test {
 protected:
  // One catch-all GET handler answers every path from bodies_. It counts each request, records its
  // headers and lets "/stall" hang until stall_ is released.
  void SetUp() override {
    // An ambient proxy would send these loopback requests elsewhere.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                             "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
      // Both spellings are cleared, since either may be read.
      env_.Set(name, std::nullopt);
    }
    server_.server().Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      // Counted before anything else, so 404s and stalled requests are included in requests_.
      ++requests_;
      {
        std::lock_guard lock(mu_);
        last_headers_ = req.headers;
      }
      // The headers lock is released before this wait, so a stalled request does not block Serve
      // or Header on the test thread.
      if (req.path == "/stall") {
        stall_.Wait(30s);
        return;
      }
      // bodies_ is read under mu_ because Serve may change it from the test thread while the
      // server runs.
      std::lock_guard lock(mu_);
      auto it = bodies_.find(req.path);
      if (it == bodies_.end()) {
        res.status = 404;
        res.set_content("not here", "text/plain");
        return;
      }
      // The content type is always octet-stream, so the manifest fetch cannot depend on a JSON
      // content type to succeed.
      res.status = it->second.first;
      res.set_content(it->second.second, "application/octet-stream");
    });
    server_.Start();
    config_ = DefaultConfig();
    // Relative manifest addresses are resolved against this, but a leading "/" reaches the server
    // root rather than a path under /api/v1/launcher.
    config_.APIURL = server_.URL("/api/v1/launcher");
  }

  // Replaces any earlier answer for the same path, and may be called while the server is running.
  void Serve(const std::string& path, std::string body, int status = 200) {
    std::lock_guard lock(mu_);
    bodies_[path] = {status, std::move(body)};
  }

  std::string Header(const std::string& name) {
    std::lock_guard lock(mu_);
    auto it = last_headers_.find(name);
    return it == last_headers_.end() ? "<none>" : it->second;
  }

  ScopedEnv env_;
  std::mutex mu_;
  std::map<std::string, std::pair<int, std::string>> bodies_;
  httplib::Headers last_headers_;
  // Atomic because server threads increment it while the test thread reads it.
  std::atomic<int> requests_{0};
  TestServer server_;
  // No client-wide timeout is given here, so the fetch tests go by config_.RequestTimeoutSeconds.
  std::unique_ptr<http::Client> client_ = http::NewClient(std::nullopt);
  Stall stall_;  // after server_: released before the server stops
  Config config_;
  // Starts at 0 and holds the last signed sequence the fetch accepted.
  SequenceFloor accepted_;
};

// A manifest that decodes and validates. Its mixed-case digest is accepted, and its size belongs
// to no served body, since only fetch tests use it.
constexpr char kManifest[] =
    R"({"schema":1,"version":"1.4.0","generated_at":"2025-03-01T18:04:05Z",)"
    R"("file_url":"/downloads/BrightfoldLauncher.exe","size":4096,)"
    R"("sha256":"0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef"})";

TEST_F(LauncherUpdateHTTPTest, FetchesTheFirstJsonValueFromAResolvedAddress) {
  // Whatever follows the first value is never looked at.
  Serve("/launcher/manifest.json", std::string(kManifest) + "\n{ not json at all");
  // The blanks around the address are trimmed, and the server only answers
  // /launcher/manifest.json, so the path resolves from the server root.
  auto m =
      FetchLauncherUpdateManifest(*client_, " /launcher/manifest.json ", config_, accepted_);
  ASSERT_TRUE(m) << m.error().message();
  EXPECT_EQ(m->Version, "1.4.0");
  EXPECT_EQ(m->Size, 4096);
  EXPECT_EQ(m->FileURL, "/downloads/BrightfoldLauncher.exe");
  // The digest comes back exactly as served, with its case not folded.
  EXPECT_EQ(m->SHA256, "0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef");
  EXPECT_EQ(Header("Accept"), "application/json");
  EXPECT_EQ(Header("Cache-Control"), "no-cache");
  EXPECT_EQ(Header("User-Agent").find("Brightfold"), std::string::npos);

  // An absolute address is used as it stands.
  config_.APIURL = "https://cms.invalid/api/v1/launcher";
  EXPECT_TRUE(FetchLauncherUpdateManifest(*client_, server_.URL("/launcher/manifest.json"),
                                          config_, accepted_));
}

TEST_F(LauncherUpdateHTTPTest, FetchFailuresWithTheirTexts) {
  // 300 KiB of blanks, more than the 256 KiB the fetch reads.
  const std::string padding(300 * 1024, ' ');
  Serve("/gone", kManifest, 404);
  // A 304 also fails with its code, not only 4xx statuses.
  Serve("/moved-temporarily", kManifest, 304);
  Serve("/broken", "{\"schema\":1,");
  // A string where a number is expected fails decoding, not validation.
  Serve("/typed", R"({"schema":"1"})");
  // A missing schema decodes as 0 and then fails validation.
  Serve("/schema-less", R"({"version":"1.4.0"})");
  Serve("/bad-version", R"({"schema":1,"version":"1.4.0-beta"})");
  // The value runs past 256 KiB: cut, so invalid.
  Serve("/long-value", std::string("{\"schema\":1,") + padding + std::string(kManifest).substr(1));
  // The value ends within 256 KiB; what follows is not read.
  Serve("/long-tail", std::string(kManifest) + padding + "garbage");

  struct Case {
    std::string address;
    std::string want;  // a prefix of the error text; empty: success
  };
  const Case cases[] = {
      {"/gone", "launcher update manifest HTTP 404"},
      {"/moved-temporarily", "launcher update manifest HTTP 304"},
      {"/broken", "launcher update manifest JSON inválido: "},
      {"/typed", "launcher update manifest JSON inválido: "},
      {"/schema-less", "launcher update schema inválido: 0"},
      {"/bad-version", "launcher update version inválida: \"1.4.0-beta\""},
      {"/long-value", "launcher update manifest JSON inválido: "},
      {"/long-tail", ""},
      {" \t", "launcher update manifest URL vacía"},
  };
  for (const auto& c : cases) {
    auto m = FetchLauncherUpdateManifest(*client_, c.address, config_, accepted_);
    if (c.want.empty()) {
      EXPECT_TRUE(m) << c.address << ": " << m.error().message();
      continue;
    }
    ASSERT_FALSE(m) << c.address;
    // rfind at position 0 returning 0 means c.want is a prefix of the message.
    EXPECT_EQ(m.error().message().rfind(c.want, 0), 0u) << c.address << ": "
                                                         << m.error().message();
    // Texts ending in ": " wrap an underlying error, which must be kept as the cause.
    if (c.want.ends_with(": ")) {
      EXPECT_NE(m.error().cause(), nullptr) << c.address;
    }
  }
}

// With a key, the sequence is recorded only for a manifest that validates.
TEST_F(LauncherUpdateHTTPTest, SignedSequenceIsRecordedOnlyForAManifestThatValidates) {
  auto key = GeneratePrivateKey();
  ASSERT_TRUE(key) << key.error().message();
  config_.UpdatePublicKeys = {FormatPublicKey(PublicKeyOf(*key))};
  // Sequence 7 with a time one hour ahead. The signature is valid, so only the manifest content
  // decides the outcome.
  const SignedFacts facts{SignedKind::kLauncherUpdate, 7, UtcNow() + 1h};
  Serve("/invalid", SignDocumentAs(*key, R"({"schema":1,"version":"1.4.0-beta"})", facts).value());
  auto m = FetchLauncherUpdateManifest(*client_, "/invalid", config_, accepted_);
  ASSERT_FALSE(m);
  EXPECT_EQ(m.error().message(), "launcher update version inválida: \"1.4.0-beta\"");
  // The signature checked out, but the content failed validation, so the floor stays at 0.
  EXPECT_EQ(accepted_.last_accepted(), 0);
  Serve("/valid", SignDocumentAs(*key, kManifest, facts).value());
  // The same facts with a valid manifest are accepted, and only now is 7 recorded.
  m = FetchLauncherUpdateManifest(*client_, "/valid", config_, accepted_);
  ASSERT_TRUE(m) << m.error().message();
  EXPECT_EQ(accepted_.last_accepted(), 7);
}

TEST_F(LauncherUpdateHTTPTest, FetchUsesTheConfiguredTimeout) {
  // Three seconds, well under the 30 seconds "/stall" may hang.
  config_.RequestTimeoutSeconds = 3;
  auto m = FetchLauncherUpdateManifest(*client_, "/stall", config_, accepted_);
  ASSERT_FALSE(m);
  // A transport error is passed on without the manifest prefix that HTTP and JSON failures get.
  EXPECT_EQ(m.error().message().find("launcher update"), std::string::npos)
      << "a transport error comes back unchanged: " << m.error().message();
}

class LauncherDownloadTest : public LauncherUpdateHTTPTest {
 protected:
  // Each progress report checks that the file on disk already holds the running total, so every
  // chunk is written before it is reported.
  Status Download(const std::string& body_path, const std::string& target,
                  const LauncherUpdateManifest& m, std::vector<int64_t>* chunks = nullptr) {
    int64_t seen = 0;
    return DownloadLauncherBinary(
        client_.get(), server_.URL(body_path), target,
        [&](int64_t n) {
          if (chunks != nullptr) chunks->push_back(n);
          seen += n;
          // The chunk is in the file before it is reported.
          auto file = os::File::OpenRead(target);
          ASSERT_TRUE(file);
          auto size = file->Size();
          EXPECT_TRUE(size && static_cast<int64_t>(*size) == seen);
        },
        m);
  }

  // Hides the base fixture's client, so Download uses this one, with a 30-minute timeout.
  std::unique_ptr<http::Client> client_ = http::NewClient(std::chrono::minutes(30));
  TempDir dir_;
};

TEST_F(LauncherDownloadTest, WritesVerifiesAndReportsEveryChunk) {
  // An odd size, 716803 bytes, so the body does not end on a round chunk.
  std::string body = ProgramBytes(700 * 1024 + 3);
  Serve("/launcher.bin", body);
  // Neither folder exists yet and one name has a space, so the download must create the parent
  // folders.
  std::string target = dir_.File("new folder/sub/BrightfoldLauncher.exe.brightfold.new");
  std::vector<int64_t> chunks;
  auto st = Download("/launcher.bin", target, ManifestFor(body), &chunks);
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_EQ(ReadAll(target), body);
  // The handle is closed after success.
  EXPECT_TRUE(NoOpenHandle(target));
  int64_t sum = 0;
  for (int64_t n : chunks) {
    EXPECT_GT(n, 0);
    sum += n;
  }
  EXPECT_EQ(sum, static_cast<int64_t>(body.size()));
  // The download asks for octet-stream, where the manifest fetch asks for JSON.
  EXPECT_EQ(Header("Accept"), "application/octet-stream");
  EXPECT_EQ(Header("Cache-Control"), "no-cache");
  EXPECT_EQ(Header("User-Agent").find("Brightfold"), std::string::npos);
}

TEST_F(LauncherDownloadTest, OversizedBodyStopsAtTheChunkThatPassesTheSize) {
  std::string body = ProgramBytes(300 * 1024);
  const struct {
    const char* name;
    std::string served;
  } cases[] = {{"one byte more", body + "X"}, {"four times the size", body + body + body + body}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Serve("/launcher.bin", c.served);
    // The same target for both cases; each download rewrites it.
    std::string target = dir_.File("oversized");
    auto st = Download("/launcher.bin", target, ManifestFor(body));
    ASSERT_FALSE(st);
    std::smatch m;
    const std::string text = st.error().message();
    ASSERT_TRUE(std::regex_match(text, m, std::regex(R"(launcher excede tamaño esperado: (\d+) > )" +
                                                     std::to_string(body.size()))))
        << text;
    // The file holds everything up to and including the chunk that crossed.
    size_t written = std::stoul(m[1]);
    EXPECT_GT(written, body.size());
    EXPECT_EQ(ReadAll(target), c.served.substr(0, written));
    EXPECT_TRUE(NoOpenHandle(target));
  }
  // After the last case, the file is shorter than the 1228800 bytes served, so the rest was never
  // read.
  EXPECT_LT(ReadAll(dir_.File("oversized")).size(), 4 * body.size()) << "abandoned early";
}

TEST_F(LauncherDownloadTest, RefusedDownloadsWithTheirTexts) {
  std::string body = ProgramBytes(64 * 1024);
  LauncherUpdateManifest m = ManifestFor(body);
  std::string other_sha = Sha256Hex("another build");
  std::string not_program(body.size(), 'Z');
  Serve("/launcher.bin", body);
  Serve("/short", body.substr(0, body.size() - 1));
  Serve("/not-program", not_program);
  Serve("/unavailable", body, 503);

  struct Case {
    const char* name;
    std::string path;
    LauncherUpdateManifest manifest;
    std::string want;
    std::string file_after;  // "<missing>" when nothing may be written
  };
  LauncherUpdateManifest wrong_sha = m;
  // A digest of other content, in upper case. The expected message shows it in lower case, so the
  // manifest digest is folded before it is compared and reported.
  wrong_sha.SHA256 = Upper(other_sha);
  LauncherUpdateManifest blank_sha = m;
  // These blanks are kept in the comparison, so this fails as a mismatch, and the message shows
  // them.
  blank_sha.SHA256 = " " + m.SHA256 + " ";
  LauncherUpdateManifest for_not_program = ManifestFor(not_program);
  const Case cases[] = {
      {"short body", "/short", m,
       Sprintf("launcher tamaño incorrecto: %d != %d", body.size() - 1, body.size()),
       body.substr(0, body.size() - 1)},
      {"wrong digest", "/launcher.bin", wrong_sha,
       "launcher SHA-256 incorrecto: " + m.SHA256 + " != " + other_sha, body},
      {"digest with blanks", "/launcher.bin", blank_sha,
       "launcher SHA-256 incorrecto: " + m.SHA256 + " !=  " + m.SHA256 + " ", body},
      {"not a program", "/not-program", for_not_program, NotNativeExecutableError().message(),
       not_program},
      {"status", "/unavailable", m, "launcher download HTTP 503", "<missing>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string target = dir_.File(std::string("t-") + c.name);
    auto st = Download(c.path, target, c.manifest);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(), c.want);
    // Left for the caller to remove, complete and closed.
    EXPECT_EQ(ReadAll(target), c.file_after);
    EXPECT_TRUE(NoOpenHandle(target));
  }
}

TEST_F(LauncherDownloadTest, NothingIsSentForAnInvalidManifestOrWithoutClient) {
  std::string body = ProgramBytes(1024);
  Serve("/launcher.bin", body);
  LauncherUpdateManifest bad = ManifestFor(body);
  // Size 0 fails validation before any request is sent.
  bad.Size = 0;
  std::string target = dir_.File("never");
  auto st = Download("/launcher.bin", target, bad);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "launcher update size inválido");

  // A null client is refused with no progress callback given.
  st = DownloadLauncherBinary(nullptr, server_.URL("/launcher.bin"), target, nullptr,
                              ManifestFor(body));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "HTTP client nil");
  // Neither refused call reached the server.
  EXPECT_EQ(requests_.load(), 0);
  EXPECT_FALSE(os::Exists(target));
}

TEST_F(LauncherDownloadTest, TargetWithoutFolderPartLandsInTheCurrentFolder) {
  std::string body = ProgramBytes(1024);
  Serve("/launcher.bin", body);
  auto previous = std::filesystem::current_path();
  // The working folder is changed only around the call, and restored before any assertion can
  // return early.
  std::filesystem::current_path(std::filesystem::u8path(dir_.path()));
  auto st = Download("/launcher.bin", "BrightfoldLauncher.exe.brightfold.new", ManifestFor(body));
  std::filesystem::current_path(previous);
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_EQ(ReadAll(dir_.File("BrightfoldLauncher.exe.brightfold.new")), body);
}

TEST_F(LauncherDownloadTest, FolderErrorsComeBackUnchanged) {
  std::string body = ProgramBytes(1024);
  Serve("/launcher.bin", body);
  // A regular file where a folder should be stops root too.
  std::string blocker = dir_.Write("blocker", "a file");
  // The path passes through a regular file, so creating the folders fails.
  auto st = Download("/launcher.bin", blocker + "/sub/launcher.new", ManifestFor(body));
  ASSERT_FALSE(st);
  // The folder error keeps its own "mkdir " text, without any launcher prefix.
  EXPECT_EQ(st.error().message().rfind("mkdir ", 0), 0u) << st.error().message();
}

}  // namespace
}  // namespace common
