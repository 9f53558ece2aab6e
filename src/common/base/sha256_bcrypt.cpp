#include <windows.h>
#include <bcrypt.h>

#include <cstdlib>

#include "common/base/sha256.h"

namespace common {

struct Sha256::Impl {
  BCRYPT_HASH_HANDLE hash = nullptr;
  ~Impl() {
    if (hash != nullptr) BCryptDestroyHash(hash);
  }
};

Sha256::Sha256() : impl_(std::make_unique<Impl>()) {
  // One provider for the process, opened on first use; BCrypt allows hash
  // objects of one provider to be created from any thread.
  static const BCRYPT_ALG_HANDLE alg = [] {
    BCRYPT_ALG_HANDLE h = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&h, BCRYPT_SHA256_ALGORITHM,
                                                    /*pszImplementation=*/nullptr, 0))) {
      h = nullptr;
    }
    return h;
  }();
  // A missing SHA-256 provider means a broken system: nothing can be
  // verified, so stop rather than return a wrong digest.
  if (alg == nullptr || !BCRYPT_SUCCESS(BCryptCreateHash(alg, &impl_->hash,
                                                         /*pbHashObject=*/nullptr, 0,
                                                         /*pbSecret=*/nullptr, 0, 0))) {
    std::abort();
  }
}

Sha256::~Sha256() = default;

void Sha256::Update(std::string_view data) {
  while (!data.empty()) {
    ULONG n = data.size() > 0x40000000 ? 0x40000000 : static_cast<ULONG>(data.size());
    BCryptHashData(impl_->hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())), n, 0);
    data.remove_prefix(n);
  }
}

std::array<uint8_t, 32> Sha256::Finish() {
  std::array<uint8_t, 32> out{};
  BCryptFinishHash(impl_->hash, out.data(), static_cast<ULONG>(out.size()), 0);
  return out;
}

}  // namespace common
