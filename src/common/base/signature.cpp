/*
 * Converts keys and signatures to and from their labelled base64 text. Parsing trims the text,
 * checks the label, decodes the base64 and requires the exact byte count. A public key must then
 * start with 0x04 and pass both the portable curve check and the platform's check; a private key
 * must pass the platform's pair check. PublicKeyOf derives a public key from the first 64 bytes of
 * a private blob.
 */
#include "common/base/signature.h"

#include <algorithm>

#include "common/base/base64.h"
#include "common/base/format.h"
#include "common/base/p256_point.h"
#include "common/base/text.h"

namespace common {
namespace {

// The bytes after label in text (trimmed), when they are canonical base64
// of exactly size bytes.
template <size_t N>
bool DecodeLabelled(std::string_view text, std::string_view label, std::array<uint8_t, N>& out) {
  text = TrimSpace(text);
  if (!text.starts_with(label)) return false;
  auto bytes = DecodeBase64(text.substr(label.size()));
  // The decoded length must equal N exactly, so base64 of 64 bytes offered as a 65-byte public key
  // is refused.
  if (!bytes || bytes->size() != N) return false;
  std::copy(bytes->begin(), bytes->end(), out.begin());
  return true;
}

template <size_t N>
std::string Base64Of(const std::array<uint8_t, N>& bytes) {
  return EncodeBase64(std::string_view(reinterpret_cast<const char*>(bytes.data()), N));
}

}  // namespace

PublicKey PublicKeyOf(const PrivateKey& key) {
  PublicKey pub;
  pub.point[0] = 0x04;
  // The blob starts X || Y, so 0x04 followed by its first 64 bytes is the uncompressed point; the
  // secret d in the last 32 bytes is never copied.
  std::copy_n(key.blob.begin(), 64, pub.point.begin() + 1);
  return pub;
}

std::string FormatPublicKey(const PublicKey& key) {
  return std::string(kPublicKeyLabel) + Base64Of(key.point);
}

Result<PublicKey> ParsePublicKey(std::string_view text) {
  PublicKey key;
  if (!DecodeLabelled(text, kPublicKeyLabel, key.point) || key.point[0] != 0x04) {
    return Fail(Errorf("se espera \"%s\" seguido de la base64 de 65 bytes (04 || X || Y)",
                       kPublicKeyLabel));
  }
  // The portable check runs first, so an off-curve point is refused the same way on every platform
  // before the platform check runs.
  if (!IsPointOnP256(key.point) || !IsValidPublicKey(key)) {
    return Fail(Error("el punto no está en la curva P-256"));
  }
  return key;
}

std::string FormatPrivateKey(const PrivateKey& key) {
  return std::string(kPrivateKeyLabel) + Base64Of(key.blob);
}

Result<PrivateKey> ParsePrivateKey(std::string_view text) {
  PrivateKey key;
  // The messages never quote the text: it is a secret.
  if (!DecodeLabelled(text, kPrivateKeyLabel, key.blob)) {
    return Fail(Errorf("se espera \"%s\" seguido de la base64 de 96 bytes (X || Y || d)",
                       kPrivateKeyLabel));
  }
  if (!IsValidPrivateKey(key)) {
    return Fail(Error("la clave privada no forma un par válido de P-256"));
  }
  return key;
}

std::string FormatSignature(const Signature& signature) { return Base64Of(signature); }

Result<Signature> ParseSignature(std::string_view text) {
  Signature signature;
  // With an empty label, the whole trimmed text must be base64 of exactly 64 bytes.
  if (!DecodeLabelled(text, "", signature)) {
    return Fail(Error("firma mal formada o truncada: se espera la base64 de 64 bytes (r || s)"));
  }
  return signature;
}

}  // namespace common
