#pragma once
// Test content whose blocks all differ (a xorshift stream), the same on
// every platform, for the block index, the matcher and delta downloads.

#include <cstddef>
#include <cstdint>
#include <string>

namespace testing_support {

inline std::string Noise(size_t n, uint64_t seed) {
  std::string s(n, '\0');
  uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (char& c : s) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

}  // namespace testing_support
