// The HTTP client over TLS: the server's certificate is verified, and a CA
// named by the standard CA-bundle variables is trusted.

#include <gtest/gtest.h>

#include <memory>

#include "common/net/http.h"
#include "support/scoped_env.h"
#include "support/self_signed_posix.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace common::http {
namespace {

using namespace std::chrono_literals;
using testing_support::MakeSelfSigned;
using testing_support::ScopedEnv;
using testing_support::SelfSigned;
using testing_support::TempDir;
using testing_support::TestServer;

class TLSClientTest : public ::testing::Test {
 protected:
  void Serve(const SelfSigned& identity) {
    server_ = std::make_unique<TestServer>(
        std::make_unique<httplib::SSLServer>(identity.cert.get(), identity.key.get()), "https");
    server_->server().Get("/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("secret realm", "text/plain");
    });
    server_->Start();
  }

  Result<std::string> Fetch() {
    std::string body;
    ResponseHandler h;
    h.on_chunk = [&body](std::string_view chunk) -> Result<Flow> {
      body.append(chunk);
      return Flow::kContinue;
    };
    auto head = NewClient(10s)->Get({server_->URL("/"), {}}, h);
    if (!head) return Fail(head.error());
    return body;
  }

  void TrustOnly(const char* variable, const std::optional<std::string>& bundle) {
    for (const char* name : {"CURL_CA_BUNDLE", "SSL_CERT_FILE"}) {
      env_.Set(name, name == std::string_view(variable) ? bundle : std::nullopt);
    }
  }

  TempDir dir_;
  ScopedEnv env_;
  std::unique_ptr<TestServer> server_;
};

TEST_F(TLSClientTest, SelfSignedServerIsRefusedByDefault) {
  SelfSigned identity = MakeSelfSigned("IP:127.0.0.1");
  Serve(identity);
  TrustOnly("", std::nullopt);
  auto got = Fetch();
  ASSERT_FALSE(got) << *got;
  EXPECT_NE(got.error().message().find("certificate"), std::string::npos)
      << got.error().message();
}

TEST_F(TLSClientTest, CATrustedThroughTheBundleVariables) {
  SelfSigned identity = MakeSelfSigned("IP:127.0.0.1");
  Serve(identity);
  std::string bundle = dir_.Write("ca.pem", identity.pem);
  for (const char* variable : {"SSL_CERT_FILE", "CURL_CA_BUNDLE"}) {
    SCOPED_TRACE(variable);
    TrustOnly(variable, bundle);
    auto got = Fetch();
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(*got, "secret realm");
  }
}

TEST_F(TLSClientTest, TrustedCertificateForAnotherHostIsRefused) {
  SelfSigned identity = MakeSelfSigned("DNS:cms.brightfold.test,IP:127.0.0.2");
  Serve(identity);
  TrustOnly("SSL_CERT_FILE", dir_.Write("ca.pem", identity.pem));
  auto got = Fetch();
  ASSERT_FALSE(got) << *got;
}

}  // namespace
}  // namespace common::http
