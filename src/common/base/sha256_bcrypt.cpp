#include <windows.h>
#include <bcrypt.h>

#include <cstdlib>

#include "common/base/bcrypt_api_win32.h"
#include "common/base/sha256.h"

namespace common {
namespace {

// The functions and one provider for the process, opened on first use;
// BCrypt allows hash objects of one provider to be created from any thread.
// The provider is nullptr when bcrypt.dll or its SHA-256 is missing.
struct Sha256Provider {
  const BCryptApi* api = nullptr;
  BCRYPT_ALG_HANDLE alg = nullptr;
};

const Sha256Provider& SharedSha256Provider() {
  static const Sha256Provider provider = [] {
    Sha256Provider p;
    auto api = BCryptFunctions();
    if (!api) return p;
    BCRYPT_ALG_HANDLE h = nullptr;
    if (BCRYPT_SUCCESS((*api)->BCryptOpenAlgorithmProvider(&h, BCRYPT_SHA256_ALGORITHM,
                                                           /*pszImplementation=*/nullptr, 0))) {
      p = Sha256Provider{*api, h};
    }
    return p;
  }();
  return provider;
}

}  // namespace

struct Sha256::Impl {
  const BCryptApi* api = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  ~Impl() {
    if (hash != nullptr) api->BCryptDestroyHash(hash);
  }
};

Sha256::Sha256() : impl_(std::make_unique<Impl>()) {
  const Sha256Provider& p = SharedSha256Provider();
  // A missing bcrypt.dll or SHA-256 provider means a broken system: nothing
  // can be verified, so stop rather than return a wrong digest.
  if (p.alg == nullptr || !BCRYPT_SUCCESS(p.api->BCryptCreateHash(p.alg, &impl_->hash,
                                                                  /*pbHashObject=*/nullptr, 0,
                                                                  /*pbSecret=*/nullptr, 0, 0))) {
    std::abort();
  }
  impl_->api = p.api;
}

Sha256::~Sha256() = default;

void Sha256::Update(std::string_view data) {
  while (!data.empty()) {
    ULONG n = data.size() > 0x40000000 ? 0x40000000 : static_cast<ULONG>(data.size());
    impl_->api->BCryptHashData(impl_->hash,
                               reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())), n, 0);
    data.remove_prefix(n);
  }
}

std::array<uint8_t, 32> Sha256::Finish() {
  std::array<uint8_t, 32> out{};
  impl_->api->BCryptFinishHash(impl_->hash, out.data(), static_cast<ULONG>(out.size()), 0);
  return out;
}

}  // namespace common
