/*
 * Builds a P-256 key and an X.509 v3 certificate that names itself as issuer and is signed by its
 * own key, carrying CA and key-usage extensions and the given subjectAltName, then exports both as
 * PEM text. AddExtension and Pem are the two helpers the builder runs in turn.
 */
#include "support/self_signed_posix.h"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <gtest/gtest.h>

namespace testing_support {
namespace {

void AddExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  // ASSERT_NE returns from this void helper on failure, so a bad extension string records a fatal
  // test failure and the extension is not added.
  ASSERT_NE(ext, nullptr) << value;
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

template <typename Write>
std::string Pem(Write write) {
  BIO* bio = BIO_new(BIO_s_mem());
  write(bio);
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<size_t>(n));
  BIO_free(bio);
  return out;
}

}  // namespace

SelfSigned MakeSelfSigned(const char* alt_name) {
  SelfSigned out;
  out.key.reset(EVP_EC_gen("P-256"));
  out.cert.reset(X509_new());
  X509* x = out.cert.get();
  // Version value 2 means X.509 v3, which extensions require; validity runs from one hour back to
  // 24 hours ahead.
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
  out.pem = Pem([x](BIO* bio) { PEM_write_bio_X509(bio, x); });
  out.key_pem = Pem([&out](BIO* bio) {
    PEM_write_bio_PrivateKey(bio, out.key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  });
  return out;
}

}  // namespace testing_support
