// The block index: its checksums, its format and the index of a file.

#include "common/patcher/block_index.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/patcher/block_checksum.h"
#include "common/patcher/block_index_build.h"
#include "support/noise.h"
#include "support/temp_dir.h"

namespace common {
namespace {

using testing_support::TempDir;

using testing_support::Noise;

// Rolling must give at every offset what a fresh computation gives, on
// random bytes and on runs of equal bytes alike.
TEST(RollingChecksumTest, RollingEqualsComputingAfresh) {
  const std::string data = Noise(5000, 1) + std::string(3000, '\0') + std::string(3000, '\xff');
  for (int64_t window : {1024, 1500}) {
    RollingChecksum rolling(window);
    rolling.Reset(reinterpret_cast<const uint8_t*>(data.data()));
    for (size_t at = 0;; ++at) {
      ASSERT_EQ(rolling.value(), WeakChecksum(std::string_view(data).substr(at, window)))
          << "window " << window << " at " << at;
      if (at + window == data.size()) break;
      rolling.Roll(static_cast<uint8_t>(data[at]), static_cast<uint8_t>(data[at + window]));
    }
  }
  // Blocks of one repeated byte do not collide with one another.
  EXPECT_NE(WeakChecksum(std::string(1024, '\0')), WeakChecksum(std::string(1024, '\xff')));
  EXPECT_NE(WeakChecksum(std::string(1024, 'a')), WeakChecksum(std::string(1024, 'b')));
}

TEST(BlockIndexSizingTest, BlockSizeAndStrongLengthFollowTheFile) {
  const int64_t MiB = 1 << 20;
  const struct {
    int64_t file_size, asked, block_size;
    int strong;
  } cases[] = {
      {256 * MiB, 16 * 1024, 16 * 1024, 4},
      {4096 * MiB, 16 * 1024, 16 * 1024, 5},
      {4096 * MiB, 1024, 4096, 5},  // at most 2^20 blocks
      {10 * 1024, 100, 1024, 4},    // at least 1 KiB
      {int64_t{1} << 62, 16 * 1024, 16 * MiB, 11},
  };
  for (const auto& c : cases) {
    int64_t b = IndexBlockSizeFor(c.file_size, c.asked);
    EXPECT_EQ(b, c.block_size) << c.file_size << " " << c.asked;
    EXPECT_EQ(StrongBytesFor(c.file_size, b), c.strong) << c.file_size << " " << b;
  }
}

// Every field that does not fit the format, or fits but disagrees with
// another, is refused; a count beyond the limit is refused before the
// length is even compared, so nothing is allocated for it.
TEST(BlockIndexTest, RoundTripsAndRefusesEveryInconsistency) {
  TempDir dir;
  const std::string content = Noise(10 * 1024 + 77, 2);
  auto index = BuildBlockIndex(dir.Write("f.bin", content), 1024);
  ASSERT_TRUE(index) << index.error().message();
  ASSERT_EQ(index->blocks(), 11u);
  EXPECT_EQ(index->BlockLength(10), 77);
  const std::string good = EncodeBlockIndex(*index);
  ASSERT_EQ(good.size(), kBlockIndexHeaderSize + 11 * (4 + 4));
  auto back = DecodeBlockIndex(good);
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(back->weak, index->weak);
  EXPECT_EQ(back->strong, index->strong);
  EXPECT_EQ(back->file_sha256, index->file_sha256);
  EXPECT_EQ(back->file_size, index->file_size);

  auto set = [](std::string s, size_t at, uint64_t v, size_t n) {
    for (size_t i = 0; i < n; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
    return s;
  };
  const uint64_t huge_count = (1 << 20) + 1;
  const struct {
    const char* name;
    std::string data;
  } cases[] = {
      {"empty", ""},
      {"short header", good.substr(0, 55)},
      {"magic", set(good, 0, 'X', 1)},
      {"version", set(good, 4, 2, 2)},
      {"weak length", set(good, 6, 3, 1)},
      {"strong length below", set(good, 7, 3, 1)},
      {"strong length above", set(good, 7, 17, 1)},
      {"block size below", set(good, 8, 512, 4)},
      {"block size above", set(good, 8, (16 << 20) + 1, 4)},
      {"count one short", set(good, 12, 10, 4)},
      {"size beyond 2^63", set(good, 16, uint64_t{1} << 63, 8)},
      {"size of another count", set(good, 16, 20 * 1024, 8)},
      {"trailing byte", good + "x"},
      {"missing byte", good.substr(0, good.size() - 1)},
      {"too many blocks", set(set(good, 12, huge_count, 4), 16, huge_count * 1024, 8)},
  };
  for (const auto& c : cases) {
    auto decoded = DecodeBlockIndex(c.data);
    ASSERT_FALSE(decoded) << c.name;
    EXPECT_TRUE(decoded.error().message().starts_with("índice de bloques: ")) << c.name;
  }
}

}  // namespace
}  // namespace common
