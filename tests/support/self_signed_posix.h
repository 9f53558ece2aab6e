#pragma once
// A self-signed certificate (its own CA) for TLS servers on 127.0.0.1.

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace testing_support {

struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};

struct SelfSigned {
  std::unique_ptr<X509, X509Free> cert;
  std::unique_ptr<EVP_PKEY, KeyFree> key;
  std::string pem;      // the certificate, to trust it
  std::string key_pem;  // the private key, for a server that reads files
};

// alt_name is the subjectAltName, e.g. "IP:127.0.0.1".
SelfSigned MakeSelfSigned(const char* alt_name);

}  // namespace testing_support
