#pragma once
// SHA-256 behind one small interface: OpenSSL EVP on Linux (sha256_openssl),
// BCrypt on Windows (sha256_bcrypt); both use the CPU's SHA instructions.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>


namespace common {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Update(std::string_view data);
  // The digest of everything given so far; the object is then spent.
  std::array<uint8_t, 32> Finish();
  // Finish() as 64 lower-case hexadecimal digits.
  std::string FinishHex();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// 64 lower-case hexadecimal digits of the digest of data.
std::string Sha256Hex(std::string_view data);

// Lower-case hexadecimal form of bytes.
std::string HexLower(const uint8_t* bytes, size_t n);

// True when text is exactly 64 hexadecimal digits of either case (the
// digest pattern ^[0-9a-fA-F]{64}$; nothing is trimmed).
bool IsSHA256Hex(std::string_view text);

}  // namespace common
