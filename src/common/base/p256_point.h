#pragma once
// Whether a point lies on the P-256 curve, on every platform the same way:
// BCrypt does not promise to check a public key it imports, and a key that is
// not on the curve must be refused when it is configured, not merely fail
// every verification later.

#include <array>
#include <cstdint>

namespace common {

// point is 0x04 || X || Y with 32-byte big-endian coordinates. True when
// X, Y < p and Y² = X³ − 3·X + b (mod p).
bool IsPointOnP256(const std::array<uint8_t, 65>& point);

}  // namespace common
