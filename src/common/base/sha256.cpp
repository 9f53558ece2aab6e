/*
 * Platform-neutral helpers around Sha256: lower-case hex formatting of bytes, a length-and-digit
 * check for hex digests, and one-shot hashing of a string to hex through Update then FinishHex.
 */
#include "common/base/sha256.h"


namespace common {

std::string HexLower(const uint8_t* bytes, size_t n) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    // The high nibble comes first: byte 0xA7 gives "a7".
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 15];
  }
  return out;
}

bool IsSHA256Hex(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

std::string Sha256::FinishHex() {
  auto d = Finish();
  return HexLower(d.data(), d.size());
}

std::string Sha256Hex(std::string_view data) {
  Sha256 h;
  h.Update(data);
  return h.FinishHex();
}

}  // namespace common
