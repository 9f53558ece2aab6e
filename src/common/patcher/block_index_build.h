#pragma once
// Making the block index of a file (block_index.h), for brightfold-tool.

#include <cstdint>
#include <string_view>

#include "common/base/error.h"
#include "common/patcher/block_index.h"

namespace common {

// The block size an index uses when none is asked for: see
// docs/performance.md for the measurement behind it.
inline constexpr int64_t kDefaultIndexBlockSize = 16 * 1024;

// block_size, doubled as often as needed to keep the file's block count
// within kMaxIndexBlocks; clamped to the sizes an index allows.
int64_t IndexBlockSizeFor(int64_t file_size, int64_t block_size);

// Strong-hash bytes for a file of file_size bytes in blocks of block_size:
// enough that, over a scan of a local file of the same size at every byte
// offset, a block taken for another by mistake is rarer than one in a
// million (weak checksums equal by chance, then the strong hashes too).
// A mistake only costs a download of the whole file, since the file's
// SHA-256 is checked in the end.
int StrongBytesFor(int64_t file_size, int64_t block_size);

// Reads the file at path once and makes its index with blocks of
// block_size (IndexBlockSizeFor applied) and StrongBytesFor's strong hashes.
Result<BlockIndex> BuildBlockIndex(std::string_view path, int64_t block_size);

}  // namespace common
