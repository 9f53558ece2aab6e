/*
 * Tests FetchPatchManifest against a local HTTP server with one manifest route that counts
 * requests, records four request headers and answers with a status and body each test sets. The
 * fixture puts the config's API address under /sub, so a relative manifest address resolves below
 * that host's prefix. Cases cover the normalised result and headers sent, error texts for blank
 * addresses, HTTP failures, bad schemas and a closed port, the body size limit, and when a signed
 * manifest's sequence raises the accepted floor.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>

#include "common/base/signed_document.h"
#include "common/net/http.h"
#include "common/patcher/manifest.h"
#include "common/patcher/manifest_fetch.h"
#include "support/test_server.h"

namespace common {
namespace {

using testing_support::TestServer;

const std::string kValid =
    R"({"schema":1,"version":"5.2","files":[{"path":"Data\\x.dat","size":1,"sha256":")" +
    std::string(64, 'A') + R"("}]})";

class FetchPatchManifestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.server().Get("/sub/patch/manifest.json", [this](const httplib::Request& req,
                                                            httplib::Response& res) {
      // Counted outside the lock because requests_ is atomic; the blank-address test reads it to
      // show no request went out.
      ++requests_;
      {
        std::lock_guard<std::mutex> lock(mu_);
        for (const char* h : {"Accept", "User-Agent", "Cache-Control", "Pragma"}) {
          // Each request appends four name=value; pairs, so headers_ holds several requests'
          // headers run together after more than one fetch.
          headers_ += std::string(h) + "=" + req.get_header_value(h) + ";";
        }
      }
      res.status = status_;
      res.set_content(body_, "application/json");
    });
    server_.Start();
    config_ = DefaultConfig();
    // Only the API address is set; "/patch/manifest.json" then resolves to
    // "/sub/patch/manifest.json", the route registered above.
    config_.APIURL = server_.URL("/sub/api/v1/launcher");
  }

  Result<PatchManifest> Fetch(std::string_view address = "/patch/manifest.json") {
    return FetchPatchManifest(*client_, address, config_, accepted_);
  }

  TestServer server_;
  std::unique_ptr<http::Client> client_ = http::NewClient(std::nullopt);
  Config config_;
  // Starts at 0 and is raised only by a signed manifest that decodes and validates.
  SequenceFloor accepted_;
  std::string body_ = kValid;
  int status_ = 200;
  std::atomic<int> requests_{0};
  std::mutex mu_;
  std::string headers_;
};

TEST_F(FetchPatchManifestTest, FetchesValidatesAndNormalises) {
  // A path on the CMS host keeps the CMS's prefix (/sub).
  auto m = Fetch();
  ASSERT_TRUE(m) << m.error().message();
  EXPECT_EQ(m->Version, "5.2");
  ASSERT_EQ(m->Files.size(), 1u);
  // The backslash became a slash and the uppercase digest was lowered.
  EXPECT_EQ(m->Files[0], (PatchFile{"Data/x.dat", 1, std::string(64, 'a')}));
  EXPECT_EQ(headers_,
            "Accept=application/json;User-Agent=Brightfold-Native-Launcher/1.3.1;"
            "Cache-Control=no-cache;Pragma=no-cache;");
  // An absolute address is taken as it is.
  EXPECT_TRUE(Fetch(server_.URL("/sub/patch/manifest.json")));
}

TEST_F(FetchPatchManifestTest, BlankAddressFailsBeforeAnyRequest) {
  for (const char* address : {"", " \t "}) {
    auto m = Fetch(address);
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error().message(), "manifest_url vacío");
  }
  EXPECT_EQ(requests_.load(), 0);
}

TEST_F(FetchPatchManifestTest, ErrorTexts) {
  status_ = 404;
  EXPECT_EQ(Fetch().error().message(), "manifest respondió HTTP 404");
  status_ = 200;
  body_ = R"({"schema":2,"version":"1"})";
  EXPECT_EQ(Fetch().error().message(), "schema de manifest no soportado: 2");
  // A second JSON value after a valid document fails with the decoder-error prefix, not a schema
  // error.
  body_ = kValid + R"({"schema":1})";
  auto second = Fetch();
  ASSERT_FALSE(second);
  EXPECT_TRUE(second.error().message().starts_with("manifest JSON inválido: "));
  // Nobody listening: the HTTP client's own error, unchanged.
  std::string address;
  {
    // The server is destroyed at the end of this block, so connecting to its address is refused.
    TestServer gone;
    gone.Start();
    address = gone.URL("/m.json");
  }
  auto refused = Fetch(address);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message().starts_with("GET ")) << refused.error().message();
}

TEST_F(FetchPatchManifestTest, BodyIsReadUpTo16MiB) {
  // A document of exactly the limit decodes; one byte more is cut and fails.
  const std::string head = R"({"schema":1,"version":"1","generated_at":")";
  const std::string tail = R"(","files":[]})";
  // Padding the generated_at string fills the body to exactly kPatchManifestBodyLimit bytes.
  body_ = head + std::string(kPatchManifestBodyLimit - head.size() - tail.size(), 'g') + tail;
  ASSERT_EQ(body_.size(), kPatchManifestBodyLimit);
  auto m = Fetch();
  ASSERT_TRUE(m) << m.error().message();
  // Inserting inside the string keeps the full document valid JSON, so the failure can only come
  // from truncation at the limit.
  body_.insert(head.size(), "g");
  auto cut = Fetch();
  ASSERT_FALSE(cut);
  EXPECT_TRUE(cut.error().message().starts_with("manifest JSON inválido: "))
      << cut.error().message();
}

// A signed manifest's sequence is recorded only once the manifest decodes and
// validates: one the launcher cannot use must not lift the floor above the
// manifest it still patches with.
TEST_F(FetchPatchManifestTest, SignedSequenceIsRecordedOnlyForAManifestThatDecodes) {
  auto key = GeneratePrivateKey();
  ASSERT_TRUE(key) << key.error().message();
  config_.UpdatePublicKeys = {FormatPublicKey(PublicKeyOf(*key))};
  const SignedFacts facts{SignedKind::kPatchManifest, 7, UtcNow() + std::chrono::hours(1)};
  // The signature verifies, but schema 2 is refused, so the floor must stay at 0.
  body_ = SignDocumentAs(*key, R"({"schema":2,"version":"1"})", facts).value();
  EXPECT_EQ(Fetch().error().message(), "schema de manifest no soportado: 2");
  EXPECT_EQ(accepted_.last_accepted(), 0);
  body_ = SignDocumentAs(*key, kValid, facts).value();
  auto m = Fetch();
  ASSERT_TRUE(m) << m.error().message();
  EXPECT_EQ(m->Files.size(), 1u);
  EXPECT_EQ(accepted_.last_accepted(), 7);
}

}  // namespace
}  // namespace common
