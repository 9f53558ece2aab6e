/*
 * Implements the rolling checksum's setup and the one-block weak and strong checksums that the
 * index builder and the block matcher share.
 */
#include "common/patcher/block_checksum.h"

#include "common/base/sha256.h"

namespace common {

RollingChecksum::RollingChecksum(int64_t window) : window_(window) {
  // pow_ ends as kMultiplier to the power window, modulo 2^64: the weight Roll subtracts for the
  // byte that leaves the window.
  for (int64_t i = 0; i < window; ++i) pow_ *= kMultiplier;
}

void RollingChecksum::Reset(const uint8_t* window) {
  h_ = 0;
  for (int64_t i = 0; i < window_; ++i) h_ = h_ * kMultiplier + kRollingTable[window[i]];
}

uint32_t WeakChecksum(std::string_view block) {
  RollingChecksum c(static_cast<int64_t>(block.size()));
  c.Reset(reinterpret_cast<const uint8_t*>(block.data()));
  return c.value();
}

std::array<uint8_t, 32> StrongHash(std::string_view block) {
  Sha256 h;
  h.Update(block);
  return h.Finish();
}

}  // namespace common
