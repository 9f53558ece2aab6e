#pragma once
// Finding the blocks of a block index in a local file: the weak checksum of
// the window at every byte offset is looked up among the index's, and a hit
// is confirmed with the strong hash. So a block is found wherever it moved
// to, after bytes were inserted or removed before it. Memory: about 20 bytes
// per block of the index and one read buffer, whatever the local file's
// size. Work: linear in the local file's size, whatever the index holds
// (blocks repeated a million times, or all sharing one weak checksum).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/base/error.h"
#include "common/patcher/block_index.h"
#include "common/patcher/build_plan.h"

namespace common {

// Reads the next bytes of the local data into buf (at most n); 0 at its end.
using LocalRead = std::function<Result<size_t>(char* buf, size_t n)>;

// The local data the scan's read buffer holds (or two blocks, when larger).
inline constexpr int64_t kBlockScanBuffer = 4 << 20;

class BlockMatcher {
 public:
  // buffer: the read buffer's size, smaller only where a test moves its
  // edges through little data.
  explicit BlockMatcher(const BlockIndex& index, int64_t buffer = kBlockScanBuffer);

  // Scans local data of local_size bytes, read once from start to end
  // through read. Past its end the data reads as zeros, as the index's last
  // block was hashed. At most one strong hash per offset, then a lookup
  // among the index's blocks with that weak checksum; blocks equal to one
  // another are found together, once. The strong hashes are bounded (five
  // per block of local data, found or not), so an index made to match
  // everywhere cannot make the scan endless; past the bound the rest of the
  // blocks are simply not found.
  Status Scan(int64_t local_size, const LocalRead& read);

  // What the last scan did besides reading and rolling the weak checksum:
  // within five strong hashes per block of local data, and each block of
  // the index visited at most once.
  struct Cost {
    int64_t strong_hashes = 0;
    int64_t blocks_visited = 0;
  };
  const Cost& cost() const { return cost_; }

  // For each block of the index, the local offset where it was found, or -1.
  const std::vector<int64_t>& found() const { return found_; }

  // The plan that takes the found blocks from local_path and the rest from
  // the server, neighbouring segments of one kind joined.
  BuildPlan Plan(std::string local_path) const;

 private:
  // Whether a window with this weak checksum may be a block (a bit per
  // weak value, hashed into a table of 16 bits per block).
  bool MayHold(uint32_t weak) const {
    uint32_t bit = Mix(weak) & filter_mask_;
    return (filter_[bit >> 6] >> (bit & 63)) & 1;
  }
  static uint32_t Mix(uint32_t w) { return (w ^ (w >> 15)) * 0x2C1B3C6Du; }
  // Marks every block with the window's checksums as found at offset,
  // unless they were found before; false when none has them.
  bool Confirm(uint32_t weak, const uint8_t* window, int64_t offset);

  const BlockIndex& index_;
  const int64_t buffer_;
  std::vector<uint64_t> filter_;
  uint32_t filter_mask_ = 0;
  // Block numbers ordered by weak checksum, then strong hash, then number:
  // equal blocks lie side by side, and are found or not all together.
  std::vector<uint32_t> by_weak_;
  std::vector<int64_t> found_;
  int64_t strong_budget_ = 0;  // strong hashes left
  Cost cost_;
};

}  // namespace common
