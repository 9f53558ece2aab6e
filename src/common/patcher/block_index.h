#pragma once
// The block index a server publishes beside a large client file
// (<file>.brightfold.idx): the file's size and SHA-256, its block size, and
// per block a rolling (weak) checksum and the start of the block's SHA-256
// (the strong hash). A launcher that has an older version of the file finds
// the blocks it already holds with it and fetches only the rest.
//
// Format, version 1, every number little-endian:
//   offset  size  field
//        0     4  magic "BFBI"
//        4     2  version (1)
//        6     1  weak checksum bytes (4)
//        7     1  strong hash bytes (4 to 16)
//        8     4  block size (1 KiB to 16 MiB)
//       12     4  block count: ceil(file size / block size), at most 2^20
//       16     8  file size (0 to 2^63 - 1)
//       24    32  the file's SHA-256
//       56        weak checksums, 4 bytes each, in block order
//                 then strong hashes, strong-bytes each, in block order
// and nothing after them. The last block is hashed as if padded with zeros
// to the block size.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/error.h"

namespace common {

inline constexpr std::string_view kBlockIndexMagic = "BFBI";
inline constexpr uint16_t kBlockIndexVersion = 1;
inline constexpr size_t kBlockIndexHeaderSize = 56;
inline constexpr int kWeakChecksumBytes = 4;
inline constexpr int kMinStrongBytes = 4;
inline constexpr int kMaxStrongBytes = 16;
inline constexpr int64_t kMinIndexBlockSize = 1024;
inline constexpr int64_t kMaxIndexBlockSize = 16 << 20;
// Bounds what a launcher holds for one file: about 30 bytes per block.
inline constexpr int64_t kMaxIndexBlocks = 1 << 20;
// The largest index: every block with the longest strong hash.
inline constexpr int64_t kMaxBlockIndexSize =
    kBlockIndexHeaderSize + kMaxIndexBlocks * (kWeakChecksumBytes + kMaxStrongBytes);

struct BlockIndex {
  int64_t file_size = 0;
  std::array<uint8_t, 32> file_sha256{};
  int64_t block_size = 0;
  int strong_bytes = 0;
  std::vector<uint32_t> weak;   // one per block
  std::vector<uint8_t> strong;  // strong_bytes per block, in block order

  size_t blocks() const { return weak.size(); }
  std::string_view Strong(size_t block) const {
    return std::string_view(reinterpret_cast<const char*>(strong.data()) + block * strong_bytes,
                            static_cast<size_t>(strong_bytes));
  }
  // The length of block in the file (the last one may be short).
  int64_t BlockLength(size_t block) const;
};

std::string EncodeBlockIndex(const BlockIndex& index);

// Decodes an index, refusing every inconsistency before anything is
// allocated for the blocks: "índice de bloques: <what>" for a short header,
// another magic, version, weak or strong length, a block size out of range,
// a block count that does not follow from the size and block size or
// passes kMaxIndexBlocks, and a length other than the header and the
// blocks.
Result<BlockIndex> DecodeBlockIndex(std::string_view data);

}  // namespace common
