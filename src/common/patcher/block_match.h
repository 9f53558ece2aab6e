#pragma once
// Finding the blocks of a block index in a local file: the weak checksum of
// the window at every byte offset is looked up among the index's, and a hit
// is confirmed with the strong hash. So a block is found wherever it moved
// to, after bytes were inserted or removed before it. Memory: about 20 bytes
// per block of the index and one read buffer, whatever the local file's
// size.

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

class BlockMatcher {
 public:
  explicit BlockMatcher(const BlockIndex& index);

  // Scans local data of local_size bytes, read once from start to end
  // through read. Past its end the data reads as zeros, as the index's last
  // block was hashed. The strong hashes it computes for windows whose weak
  // checksum matched by chance are bounded (about four times the local
  // size), so an index made to match everywhere cannot make the scan
  // endless; past the bound the rest of the blocks are simply not found.
  Status Scan(int64_t local_size, const LocalRead& read);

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
  // Marks every block with the window's checksums as found at offset;
  // false when none has them.
  bool Confirm(uint32_t weak, const uint8_t* window, int64_t offset);

  const BlockIndex& index_;
  std::vector<uint64_t> filter_;
  uint32_t filter_mask_ = 0;
  std::vector<uint32_t> by_weak_;  // block numbers ordered by weak checksum
  std::vector<int64_t> found_;
  int64_t strong_budget_ = 0;  // strong hashes left for chance matches
};

}  // namespace common
