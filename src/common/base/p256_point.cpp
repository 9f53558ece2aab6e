#include "common/base/p256_point.h"

namespace common {
namespace {

// 256-bit numbers as eight 32-bit limbs, least significant first. Speed does
// not matter here (one check per configured key), plainness does.
using U256 = std::array<uint32_t, 8>;

constexpr U256 kP = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0x00000000,
                     0x00000000, 0x00000000, 0x00000001, 0xFFFFFFFF};
constexpr U256 kB = {0x27D2604B, 0x3BCE3C3E, 0xCC53B0F6, 0x651D06B0,
                     0x769886BC, 0xB3EBBD55, 0xAA3A93E7, 0x5AC635D8};
// p − 3, the curve's a.
constexpr U256 kA = {0xFFFFFFFC, 0xFFFFFFFF, 0xFFFFFFFF, 0x00000000,
                     0x00000000, 0x00000000, 0x00000001, 0xFFFFFFFF};

U256 FromBigEndian(const uint8_t* bytes) {
  U256 out{};
  for (int i = 0; i < 8; ++i) {
    const uint8_t* b = bytes + 28 - 4 * i;
    out[i] = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
  }
  return out;
}

bool Less(const U256& a, const U256& b) {
  for (int i = 7; i >= 0; --i) {
    if (a[i] != b[i]) return a[i] < b[i];
  }
  return false;
}

// a + b mod p, for a, b < p.
U256 AddMod(const U256& a, const U256& b) {
  U256 sum{};
  uint64_t carry = 0;
  for (int i = 0; i < 8; ++i) {
    uint64_t s = uint64_t{a[i]} + b[i] + carry;
    sum[i] = static_cast<uint32_t>(s);
    carry = s >> 32;
  }
  if (carry != 0 || !Less(sum, kP)) {
    int64_t borrow = 0;
    for (int i = 0; i < 8; ++i) {
      int64_t d = int64_t{sum[i]} - kP[i] - borrow;
      borrow = d < 0 ? 1 : 0;
      sum[i] = static_cast<uint32_t>(d);
    }
  }
  return sum;
}

// a · b mod p by doubling and adding, for a, b < p.
U256 MulMod(const U256& a, const U256& b) {
  U256 r{};
  for (int bit = 255; bit >= 0; --bit) {
    r = AddMod(r, r);
    if ((b[bit / 32] >> (bit % 32)) & 1) r = AddMod(r, a);
  }
  return r;
}

}  // namespace

bool IsPointOnP256(const std::array<uint8_t, 65>& point) {
  if (point[0] != 0x04) return false;
  const U256 x = FromBigEndian(point.data() + 1);
  const U256 y = FromBigEndian(point.data() + 33);
  if (!Less(x, kP) || !Less(y, kP)) return false;
  const U256 rhs = AddMod(AddMod(MulMod(MulMod(x, x), x), MulMod(kA, x)), kB);
  return MulMod(y, y) == rhs;
}

}  // namespace common
