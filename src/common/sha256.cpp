/*
 * Hex helpers and whole-file SHA-256. HexLower turns digest bytes into lower-case text, and
 * IsSHA256Hex checks for 64 hex digits of either case. FileSHA256 streams a file through Sha256 in
 * 1 MiB reads until a read returns zero bytes, failing on any read error.
 */
#include "common/sha256.h"

#include <memory>

#include "common/os/file.h"

namespace common {

std::string HexLower(const uint8_t* bytes, size_t n) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    // High nibble first: byte 0xA5 becomes "a5".
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 15];
  }
  return out;
}

bool IsSHA256Hex(std::string_view text) {
  // Exactly 64 characters, the hex length of a 32-byte digest; no trimming is done here.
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

namespace common {

Result<std::string> FileSHA256(std::string_view path) {
  auto file = os::File::OpenRead(path);
  if (!file) return Fail(file.error());
  // 1 MiB: large enough that system calls cost nothing next to hashing.
  constexpr size_t kBufferSize = 1 << 20;
  auto buf = std::make_unique<char[]>(kBufferSize);
  Sha256 h;
  for (;;) {
    auto n = file->Read(buf.get(), kBufferSize);
    if (!n) return Fail(n.error());
    if (*n == 0) break;
    h.Update(std::string_view(buf.get(), *n));
  }
  return h.FinishHex();
}

}  // namespace common
