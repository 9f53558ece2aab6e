// The HTTP client over TLS: the server's certificate is verified, and a CA
// named by the standard CA-bundle variables is trusted.

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <gtest/gtest.h>

#include <memory>

#include "common/net/http.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace common::http {
namespace {

using namespace std::chrono_literals;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::TestServer;

struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};

// A self-signed certificate (its own CA) for the given subjectAltName.
struct SelfSigned {
  std::unique_ptr<X509, X509Free> cert;
  std::unique_ptr<EVP_PKEY, KeyFree> key;
  std::string pem;
};

void AddExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  ASSERT_NE(ext, nullptr) << value;
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

SelfSigned MakeCertificate(const char* alt_name) {
  SelfSigned out;
  out.key.reset(EVP_EC_gen("P-256"));
  out.cert.reset(X509_new());
  X509* x = out.cert.get();
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
  X509_gmtime_adj(X509_getm_notBefore(x), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x), 24 * 3600);
  X509_set_pubkey(x, out.key.get());
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Brightfold test CA"), -1, -1,
                             0);
  X509_set_issuer_name(x, name);
  AddExtension(x, NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(x, NID_key_usage, "critical,keyCertSign,digitalSignature");
  AddExtension(x, NID_subject_key_identifier, "hash");
  AddExtension(x, NID_subject_alt_name, alt_name);
  X509_sign(x, out.key.get(), EVP_sha256());

  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, x);
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  out.pem.assign(data, static_cast<size_t>(n));
  BIO_free(bio);
  return out;
}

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
  SelfSigned identity = MakeCertificate("IP:127.0.0.1");
  Serve(identity);
  TrustOnly("", std::nullopt);
  auto got = Fetch();
  ASSERT_FALSE(got) << *got;
  EXPECT_NE(got.error().message().find("certificate"), std::string::npos)
      << got.error().message();
}

TEST_F(TLSClientTest, CATrustedThroughTheBundleVariables) {
  SelfSigned identity = MakeCertificate("IP:127.0.0.1");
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
  SelfSigned identity = MakeCertificate("DNS:cms.brightfold.test,IP:127.0.0.2");
  Serve(identity);
  TrustOnly("SSL_CERT_FILE", dir_.Write("ca.pem", identity.pem));
  auto got = Fetch();
  ASSERT_FALSE(got) << *got;
}

}  // namespace
}  // namespace common::http
