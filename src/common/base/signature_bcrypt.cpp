// ECDSA P-256 with BCrypt. BCrypt's key blobs (a small header, then X, Y and
// for a private key d) and its r || s signatures are already the portable
// forms of signature.h, so only the header is added here.

#include <windows.h>
#include <bcrypt.h>

#include <cstring>
#include <vector>

#include "common/base/bcrypt_api_win32.h"
#include "common/base/format.h"
#include "common/base/sha256.h"
#include "common/base/signature.h"

namespace common {
namespace {

class KeyHandle {
 public:
  explicit KeyHandle(const BCryptApi& api) : api_(api) {}
  ~KeyHandle() {
    if (key_ != nullptr) api_.BCryptDestroyKey(key_);
  }
  KeyHandle(const KeyHandle&) = delete;
  KeyHandle& operator=(const KeyHandle&) = delete;
  BCRYPT_KEY_HANDLE* out() { return &key_; }
  BCRYPT_KEY_HANDLE get() const { return key_; }

 private:
  const BCryptApi& api_;
  BCRYPT_KEY_HANDLE key_ = nullptr;
};

// BCrypt's functions with one ECDSA P-256 provider for the process, opened
// on first use (BCrypt allows its keys to be used from any thread).
struct Ecdsa {
  const BCryptApi& api;
  BCRYPT_ALG_HANDLE alg;
};

// The provider, or why the system has none.
Result<Ecdsa> EcdsaProvider() {
  static const Result<BCRYPT_ALG_HANDLE> alg = []() -> Result<BCRYPT_ALG_HANDLE> {
    auto api = BCryptFunctions();
    if (!api) return Fail(api.error());
    BCRYPT_ALG_HANDLE h = nullptr;
    if (!BCRYPT_SUCCESS((*api)->BCryptOpenAlgorithmProvider(&h, BCRYPT_ECDSA_P256_ALGORITHM,
                                                            /*pszImplementation=*/nullptr, 0))) {
      return Fail(Error("BCrypt no ofrece ECDSA P-256"));
    }
    return h;
  }();
  if (!alg) return Fail(alg.error());
  return Ecdsa{**BCryptFunctions(), *alg};
}

// Imports the header plus key bytes (X || Y, or X || Y || d) into key, whose
// provider is p.
bool Import(const Ecdsa& p, const uint8_t* bytes, size_t size, bool with_private, KeyHandle& key) {
  std::vector<uint8_t> blob(sizeof(BCRYPT_ECCKEY_BLOB) + size);
  BCRYPT_ECCKEY_BLOB header{with_private ? static_cast<ULONG>(BCRYPT_ECDSA_PRIVATE_P256_MAGIC)
                                         : static_cast<ULONG>(BCRYPT_ECDSA_PUBLIC_P256_MAGIC),
                            32};
  std::memcpy(blob.data(), &header, sizeof header);
  std::memcpy(blob.data() + sizeof header, bytes, size);
  bool ok = BCRYPT_SUCCESS(p.api.BCryptImportKeyPair(
      p.alg, /*hImportKey=*/nullptr,
      with_private ? BCRYPT_ECCPRIVATE_BLOB : BCRYPT_ECCPUBLIC_BLOB, key.out(), blob.data(),
      static_cast<ULONG>(blob.size()), 0));
  SecureZeroMemory(blob.data(), blob.size());
  return ok;
}

bool ImportPublic(const Ecdsa& p, const PublicKey& key, KeyHandle& handle) {
  return Import(p, key.point.data() + 1, 64, false, handle);
}

std::array<uint8_t, 32> Digest(std::string_view document) {
  Sha256 h;
  h.Update(document);
  return h.Finish();
}

}  // namespace

Result<PrivateKey> GeneratePrivateKey() {
  auto p = EcdsaProvider();
  if (!p) return Fail(Errorf("no se pudo generar la clave P-256: %w", p.error()));
  auto fail = [] { return Fail(Error("no se pudo generar la clave P-256 (BCrypt)")); };
  KeyHandle key(p->api);
  if (!BCRYPT_SUCCESS(p->api.BCryptGenerateKeyPair(p->alg, key.out(), 256, 0)) ||
      !BCRYPT_SUCCESS(p->api.BCryptFinalizeKeyPair(key.get(), 0))) {
    return fail();
  }
  uint8_t blob[sizeof(BCRYPT_ECCKEY_BLOB) + 96];
  ULONG got = 0;
  if (!BCRYPT_SUCCESS(p->api.BCryptExportKey(key.get(), /*hExportKey=*/nullptr,
                                             BCRYPT_ECCPRIVATE_BLOB, blob, sizeof blob, &got,
                                             0)) ||
      got != sizeof blob) {
    return fail();
  }
  PrivateKey out;
  std::memcpy(out.blob.data(), blob + sizeof(BCRYPT_ECCKEY_BLOB), out.blob.size());
  SecureZeroMemory(blob, sizeof blob);
  return out;
}

bool IsValidPublicKey(const PublicKey& key) {
  auto p = EcdsaProvider();
  if (!p) return false;
  KeyHandle handle(p->api);
  return key.point[0] == 0x04 && ImportPublic(*p, key, handle);
}

bool IsValidPrivateKey(const PrivateKey& key) {
  // BCrypt does not promise to check that d belongs to (X, Y): a signature
  // that the public half accepts shows it.
  auto signature = SignDocument(key, "brightfold key check");
  return signature && VerifyDocument(PublicKeyOf(key), "brightfold key check", *signature);
}

Result<Signature> SignDocument(const PrivateKey& key, std::string_view document) {
  auto p = EcdsaProvider();
  if (!p) return Fail(Errorf("no se pudo firmar: %w", p.error()));
  KeyHandle handle(p->api);
  auto digest = Digest(document);
  Signature out;
  ULONG got = 0;
  if (!Import(*p, key.blob.data(), key.blob.size(), true, handle) ||
      !BCRYPT_SUCCESS(p->api.BCryptSignHash(handle.get(), /*pPaddingInfo=*/nullptr, digest.data(),
                                            static_cast<ULONG>(digest.size()), out.data(),
                                            static_cast<ULONG>(out.size()), &got, 0)) ||
      got != out.size()) {
    return Fail(Error("no se pudo firmar (BCrypt)"));
  }
  return out;
}

bool VerifyDocument(const PublicKey& key, std::string_view document, const Signature& signature) {
  auto p = EcdsaProvider();
  if (!p) return false;
  KeyHandle handle(p->api);
  if (key.point[0] != 0x04 || !ImportPublic(*p, key, handle)) return false;
  auto digest = Digest(document);
  return BCRYPT_SUCCESS(p->api.BCryptVerifySignature(
      handle.get(), /*pPaddingInfo=*/nullptr, digest.data(), static_cast<ULONG>(digest.size()),
      const_cast<uint8_t*>(signature.data()), static_cast<ULONG>(signature.size()), 0));
}

}  // namespace common
