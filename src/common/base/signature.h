#pragma once
// Document signatures: ECDSA over the P-256 curve with SHA-256, in the
// platform's own cryptography (signature_openssl on Linux, signature_bcrypt
// on Windows) behind this one header. A signature made on either platform
// verifies on the other.
//
// Text forms (signature.cpp), each one line of base64 after a fixed label:
//   public key   "ecdsa-p256:" + base64(0x04 || X || Y)        (65 bytes)
//   private key  "ecdsa-p256-private:" + base64(X || Y || d)   (96 bytes)
//   signature    base64(r || s)                                 (64 bytes)
// X, Y, d, r and s are 32-byte big-endian numbers. White space around a text
// is ignored.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/base/error.h"

namespace common {

inline constexpr std::string_view kPublicKeyLabel = "ecdsa-p256:";
inline constexpr std::string_view kPrivateKeyLabel = "ecdsa-p256-private:";
// The earlier detached form put a signature beside its document under this
// suffix; launchers no longer read it (signed_document.h), and
// brightfold-tool sign points out a stale one.
inline constexpr std::string_view kSignatureSuffix = ".sig";

struct PublicKey {
  std::array<uint8_t, 65> point{};  // uncompressed: 0x04 || X || Y

  bool operator==(const PublicKey&) const = default;
};

// Holds the secret scalar; never logged or printed.
struct PrivateKey {
  std::array<uint8_t, 96> blob{};  // X || Y || d
};

using Signature = std::array<uint8_t, 64>;  // r || s

// A fresh key pair from the platform's random source.
Result<PrivateKey> GeneratePrivateKey();

PublicKey PublicKeyOf(const PrivateKey& key);

// The signature of the SHA-256 digest of document.
Result<Signature> SignDocument(const PrivateKey& key, std::string_view document);

// True only when signature is key's signature of exactly these bytes.
bool VerifyDocument(const PublicKey& key, std::string_view document, const Signature& signature);

// The text forms. Parsing fails with a message that says what is expected;
// a key whose point is not on the curve (or whose halves do not belong
// together) is refused.
std::string FormatPublicKey(const PublicKey& key);
Result<PublicKey> ParsePublicKey(std::string_view text);
std::string FormatPrivateKey(const PrivateKey& key);
Result<PrivateKey> ParsePrivateKey(std::string_view text);
std::string FormatSignature(const Signature& signature);
Result<Signature> ParseSignature(std::string_view text);

// The platform's check behind the parsers: point on the curve, and for a
// private key d·G == (X, Y).
bool IsValidPublicKey(const PublicKey& key);
bool IsValidPrivateKey(const PrivateKey& key);

}  // namespace common
