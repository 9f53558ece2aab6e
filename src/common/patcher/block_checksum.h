#pragma once
// The two checksums of a block index. The weak one rolls: moving its window
// one byte costs the same whatever the block size, so a local file can be
// searched for known blocks at every byte offset. The strong one confirms a
// weak match.
//
// The weak checksum is a polynomial hash over the bytes mapped through a
// fixed table of random 64-bit numbers, modulo 2^64, of which the high 32
// bits are kept: unlike rsync's sums of bytes, it spreads runs of equal bytes
// and other low-variety data evenly over its values, so false weak matches
// stay as rare as their 32 bits allow.

#include <array>
#include <cstdint>
#include <string_view>

namespace common {

// 256 fixed random numbers (splitmix64 from a fixed seed), the same on
// every platform and in every build.
constexpr std::array<uint64_t, 256> MakeRollingTable() {
  std::array<uint64_t, 256> t{};
  uint64_t x = 0x42524947485446ull;
  for (uint64_t& v : t) {
    x += 0x9E3779B97F4A7C15ull;
    uint64_t z = x;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    v = z ^ (z >> 31);
  }
  return t;
}
inline constexpr std::array<uint64_t, 256> kRollingTable = MakeRollingTable();

class RollingChecksum {
 public:
  explicit RollingChecksum(int64_t window);

  // Starts over on the window's bytes.
  void Reset(const uint8_t* window);
  // Moves the window one byte on: out leaves it at the front, in joins at
  // the back.
  void Roll(uint8_t out, uint8_t in) {
    h_ = h_ * kMultiplier - kRollingTable[out] * pow_ + kRollingTable[in];
  }
  uint32_t value() const { return static_cast<uint32_t>(h_ >> 32); }

 private:
  static constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;

  int64_t window_;
  uint64_t pow_ = 1;  // kMultiplier to the power window
  uint64_t h_ = 0;
};

// The weak checksum of one block (of exactly the index's block size).
uint32_t WeakChecksum(std::string_view block);

// The SHA-256 of one block, whose first bytes are its strong hash.
std::array<uint8_t, 32> StrongHash(std::string_view block);

}  // namespace common
