/*
 * Chooses an index's block size and strong-hash length for a file, then reads the file block by
 * block to fill the index. BuildBlockIndex settles the block size first, because StrongBytesFor's
 * answer depends on it. The whole file is hashed alongside the blocks in the same single pass.
 */
#include "common/patcher/block_index_build.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#include "common/base/format.h"
#include "common/base/sha256.h"
#include "common/os/file.h"
#include "common/patcher/block_checksum.h"

namespace common {

int64_t IndexBlockSizeFor(int64_t file_size, int64_t block_size) {
  int64_t b = std::clamp(block_size, kMinIndexBlockSize, kMaxIndexBlockSize);
  while (b < kMaxIndexBlockSize && (file_size + b - 1) / b > kMaxIndexBlocks) b *= 2;
  // At 16 MiB blocks the loop stops even if the count is still above the limit. BuildBlockIndex
  // then refuses the file.
  return std::min(b, kMaxIndexBlockSize);
}

int StrongBytesFor(int64_t file_size, int64_t block_size) {
  const double offsets = std::max<double>(static_cast<double>(file_size), 1.0);
  const double blocks = std::max<double>(std::ceil(offsets / static_cast<double>(block_size)), 1.0);
  // Expected weak matches by chance: offsets x blocks / 2^32; each must fail
  // the strong check with all but 2^-20 of chance.
  const double bits = std::log2(offsets) + std::log2(blocks) - 32 + 20;
  // For a 1 GiB file in 16 KiB blocks: 30 + 16 - 32 + 20 = 34 bits, which rounds up to 5 bytes.
  const int bytes = static_cast<int>(std::ceil(bits / 8));
  return std::clamp(bytes, kMinStrongBytes, kMaxStrongBytes);
}

Result<BlockIndex> BuildBlockIndex(std::string_view path, int64_t block_size) {
  auto file = os::File::OpenRead(path);
  if (!file) return Fail(file.error());
  auto size = file->Size();
  if (!size) return Fail(size.error());
  BlockIndex index;
  index.file_size = static_cast<int64_t>(*size);
  index.block_size = IndexBlockSizeFor(index.file_size, block_size);
  index.strong_bytes = StrongBytesFor(index.file_size, index.block_size);
  const int64_t count = (index.file_size + index.block_size - 1) / index.block_size;
  if (count > kMaxIndexBlocks) return Fail(Errorf("%s: too large for a block index", path));
  const size_t blocks = static_cast<size_t>(count);
  index.weak.reserve(blocks);
  index.strong.reserve(blocks * static_cast<size_t>(index.strong_bytes));

  Sha256 whole;
  std::string block(static_cast<size_t>(index.block_size), '\0');
  for (size_t i = 0; i < blocks; ++i) {
    const size_t n = static_cast<size_t>(index.BlockLength(i));
    if (auto st = file->ReadFullAt(static_cast<uint64_t>(i) * block.size(), block.data(), n); !st) {
      return Fail(st.error());
    }
    whole.Update(std::string_view(block.data(), n));
    // The last block is hashed padded with zeros to the block size.
    std::fill(block.begin() + static_cast<std::ptrdiff_t>(n), block.end(), '\0');
    // Both checksums cover the full padded block, which matches the zeros BlockMatcher reads past
    // the end of the local data.
    index.weak.push_back(WeakChecksum(block));
    auto strong = StrongHash(block);
    index.strong.insert(index.strong.end(), strong.begin(), strong.begin() + index.strong_bytes);
  }
  index.file_sha256 = whole.Finish();
  return index;
}

}  // namespace common
