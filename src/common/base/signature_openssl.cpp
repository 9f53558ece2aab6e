// ECDSA P-256 with OpenSSL 3's EVP interface. OpenSSL speaks DER signatures
// and its own key objects; the conversions to the portable forms of
// signature.h stay in this file.

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <memory>

#include "common/base/signature.h"

namespace common {
namespace {

// Each alias below gives an OpenSSL object a unique_ptr whose deleter calls the matching free
// function, so every early return in this file releases what was made so far. BnPtr uses
// BN_clear_free, which also wipes the number, because it can hold the private scalar d.
template <auto Free>
struct Deleter {
  template <typename T>
  void operator()(T* p) const { Free(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX_free>>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX_free>>;
using BnPtr = std::unique_ptr<BIGNUM, Deleter<BN_clear_free>>;
using SigPtr = std::unique_ptr<ECDSA_SIG, Deleter<ECDSA_SIG_free>>;
using ParamBldPtr = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD_free>>;
using ParamsPtr = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM_free>>;
// OPENSSL_free is a macro, so it cannot be a template argument.
struct OpensslFree {
  void operator()(unsigned char* p) const { OPENSSL_free(p); }
};

// This is the group name given to every key MakeKey builds. GeneratePrivateKey names the same
// curve "P-256".
constexpr char kGroup[] = "prime256v1";

// An EVP key for the public point and, when d is given, the private scalar.
PkeyPtr MakeKey(const std::array<uint8_t, 65>& point, const uint8_t* d) {
  ParamBldPtr bld(OSSL_PARAM_BLD_new());
  // d is read as 32 big-endian bytes. With d null, priv stays empty and only a public key is
  // built.
  BnPtr priv(d != nullptr ? BN_bin2bn(d, 32, nullptr) : nullptr);
  if (!bld || (d != nullptr && !priv)) return nullptr;
  // The builder gets the group, the 65-byte point as written (leading 0x04 included) and, only
  // when priv exists, the scalar. Any failed push returns nullptr.
  if (!OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, kGroup, 0) ||
      !OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(),
                                        point.size()) ||
      (priv && !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_PRIV_KEY, priv.get()))) {
    return nullptr;
  }
  ParamsPtr params(OSSL_PARAM_BLD_to_param(bld.get()));
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1) return nullptr;
  EVP_PKEY* raw = nullptr;
  // The selection follows priv: a key pair when d was given, the public key alone otherwise.
  if (EVP_PKEY_fromdata(ctx.get(), &raw, priv ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY,
                        params.get()) != 1) {
    return nullptr;
  }
  return PkeyPtr(raw);
}

// With with_private, EVP_PKEY_check checks the pair as a whole, the private half included.
// Otherwise only the public point is checked.
bool CheckKey(EVP_PKEY* key, bool with_private) {
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
  if (!ctx) return false;
  return (with_private ? EVP_PKEY_check(ctx.get()) : EVP_PKEY_public_check(ctx.get())) == 1;
}

// Writes the named parameter as exactly 32 big-endian bytes, zero-padded on the left, so an X with
// 31 significant bytes gets one leading 0x00. BN_bn2binpad returns -1 when the value needs more
// than 32 bytes.
bool BignumParam(EVP_PKEY* key, const char* name, uint8_t* out32) {
  BIGNUM* raw = nullptr;
  if (EVP_PKEY_get_bn_param(key, name, &raw) != 1) return false;
  BnPtr bn(raw);
  return BN_bn2binpad(bn.get(), out32, 32) == 32;
}

}  // namespace

// The blob is filled as X at offset 0, Y at 32 and d at 64, 96 bytes in all. MakeKey later reads d
// back from offset 64.
Result<PrivateKey> GeneratePrivateKey() {
  PkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  PrivateKey out;
  if (!key || !BignumParam(key.get(), OSSL_PKEY_PARAM_EC_PUB_X, out.blob.data()) ||
      !BignumParam(key.get(), OSSL_PKEY_PARAM_EC_PUB_Y, out.blob.data() + 32) ||
      !BignumParam(key.get(), OSSL_PKEY_PARAM_PRIV_KEY, out.blob.data() + 64)) {
    return Fail(Error("no se pudo generar la clave P-256 (OpenSSL)"));
  }
  return out;
}

bool IsValidPublicKey(const PublicKey& key) {
  PkeyPtr pkey = MakeKey(key.point, nullptr);
  return pkey && CheckKey(pkey.get(), false);
}

bool IsValidPrivateKey(const PrivateKey& key) {
  // The point is rebuilt from the blob and d is taken from its last 32 bytes. CheckKey's pair
  // check then tests the two halves together.
  PkeyPtr pkey = MakeKey(PublicKeyOf(key).point, key.blob.data() + 64);
  return pkey && CheckKey(pkey.get(), true);
}

Result<Signature> SignDocument(const PrivateKey& key, std::string_view document) {
  auto fail = [] { return Fail(Error("no se pudo firmar (OpenSSL)")); };
  PkeyPtr pkey = MakeKey(PublicKeyOf(key).point, key.blob.data() + 64);
  MdCtxPtr md(EVP_MD_CTX_new());
  if (!pkey || !md ||
      EVP_DigestSignInit(md.get(), nullptr, EVP_sha256(), nullptr, pkey.get()) != 1) {
    return fail();
  }
  unsigned char der[80];  // the DER form of two 32-byte numbers is at most 72 bytes
  size_t der_size = sizeof der;
  // EVP_DigestSign hashes the document with SHA-256 itself. der_size goes in as the buffer's
  // capacity and comes back as the length written.
  if (EVP_DigestSign(md.get(), der, &der_size,
                     reinterpret_cast<const unsigned char*>(document.data()),
                     document.size()) != 1) {
    return fail();
  }
  // d2i_ECDSA_SIG advances the pointer it is given, so a copy of der is passed.
  const unsigned char* p = der;
  SigPtr sig(d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der_size)));
  if (!sig) return fail();
  const BIGNUM* r = nullptr;
  const BIGNUM* s = nullptr;
  ECDSA_SIG_get0(sig.get(), &r, &s);
  Signature out;
  // Padding each of r and s to 32 bytes gives the fixed 64-byte r || s form.
  if (BN_bn2binpad(r, out.data(), 32) != 32 || BN_bn2binpad(s, out.data() + 32, 32) != 32) {
    return fail();
  }
  return out;
}

bool VerifyDocument(const PublicKey& key, std::string_view document, const Signature& signature) {
  PkeyPtr pkey = MakeKey(key.point, nullptr);
  SigPtr sig(ECDSA_SIG_new());
  BIGNUM* r = BN_bin2bn(signature.data(), 32, nullptr);
  BIGNUM* s = BN_bin2bn(signature.data() + 32, 32, nullptr);
  // ECDSA_SIG_set0 takes r and s only on success.
  if (!pkey || !sig || !r || !s || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
    // On this path r and s are still owned here, not by sig. BN_free does nothing on null.
    BN_free(r);
    BN_free(s);
    return false;
  }
  unsigned char* der = nullptr;
  // A null der makes i2d_ECDSA_SIG allocate the DER buffer itself. der_owner frees it with
  // OPENSSL_free.
  int der_size = i2d_ECDSA_SIG(sig.get(), &der);
  if (der_size <= 0) return false;
  std::unique_ptr<unsigned char, OpensslFree> der_owner(der);
  MdCtxPtr md(EVP_MD_CTX_new());
  // Only a return of 1 counts as verified. A 0 (bad signature) and a negative value (error) both
  // give false.
  return md &&
         EVP_DigestVerifyInit(md.get(), nullptr, EVP_sha256(), nullptr, pkey.get()) == 1 &&
         EVP_DigestVerify(md.get(), der, static_cast<size_t>(der_size),
                          reinterpret_cast<const unsigned char*>(document.data()),
                          document.size()) == 1;
}

}  // namespace common
