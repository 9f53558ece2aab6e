// The search for an index's blocks in a local file, and the plan made of it.

#include "common/patcher/block_match.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "common/patcher/block_index_build.h"
#include "support/noise.h"
#include "support/temp_dir.h"

namespace common {
namespace {

using testing_support::TempDir;

using testing_support::Noise;

// The plan for target from local, the local data read in pieces of `step`
// bytes into a buffer of `buffer` (the scan must not care where reads or
// its buffer end).
BuildPlan PlanFor(const BlockIndex& index, const std::string& local, size_t step,
                  int64_t buffer = kBlockScanBuffer) {
  BlockMatcher matcher(index, buffer);
  size_t at = 0;
  auto st =
      matcher.Scan(static_cast<int64_t>(local.size()), [&](char* buf, size_t n) -> Result<size_t> {
        size_t k = std::min({n, step, local.size() - at});
        std::memcpy(buf, local.data() + at, k);
        at += k;
        return k;
      });
  EXPECT_TRUE(st) << st.error().message();
  return matcher.Plan("local");
}

// The file a plan builds: local segments from local (zeros past its end),
// the rest from target; remote counts the bytes taken from target.
std::string Apply(const BuildPlan& plan, const std::string& local, const std::string& target,
                  int64_t& remote) {
  std::string out;
  remote = 0;
  int64_t expect = 0;
  for (const PlanSegment& s : plan.segments) {
    EXPECT_EQ(s.offset, expect) << "segments cover the file in order";
    expect = s.offset + s.length;
    if (s.local < 0) {
      out += target.substr(static_cast<size_t>(s.offset), static_cast<size_t>(s.length));
      remote += s.length;
      continue;
    }
    for (int64_t i = 0; i < s.length; ++i) {
      size_t at = static_cast<size_t>(s.local + i);
      out += at < local.size() ? local[at] : '\0';
    }
  }
  EXPECT_EQ(expect, static_cast<int64_t>(target.size()));
  return out;
}

// Whatever was inserted, removed or changed before a block, the block is
// found where it moved to; only the blocks touched by a change are fetched.
TEST(BlockMatcherTest, FindsBlocksWhereverTheyMoved) {
  const int64_t B = 1024;
  const std::string target = Noise(200 * 1024 + 300, 3);  // a short last block
  TempDir dir;
  auto index = BuildBlockIndex(dir.Write("target", target), B);
  ASSERT_TRUE(index) << index.error().message();
  auto with = [&](size_t at, size_t remove, const std::string& insert) {
    return target.substr(0, at) + insert + target.substr(at + remove);
  };
  const struct {
    const char* name;
    std::string local;
    int64_t max_remote;
  } cases[] = {
      {"the same file", target, 0},
      // The target has 1 KiB that the local file lacks (and so on).
      {"bytes inserted near the start", with(3000, 1024, ""), 2 * B},
      {"bytes removed in the middle", with(50000, 0, Noise(700, 4)), 2 * B},
      {"a few bytes changed", with(100000, 5, "xxxxx"), 2 * B},
      // The short last block was hashed followed by zeros, not by more data.
      {"local longer", target + Noise(50000, 5), B},
      {"local longer at the front", Noise(777, 6) + target, 0},
      {"local shorter", target.substr(0, 120 * 1024), 80 * 1024 + 300},
      {"second half moved before the first",
       target.substr(100 * 1024) + target.substr(0, 100 * 1024), B},
      {"nothing in common", Noise(100000, 7), static_cast<int64_t>(target.size())},
      {"empty", "", static_cast<int64_t>(target.size())},
  };
  for (const auto& c : cases) {
    for (size_t step : {size_t{1} << 20, size_t{4097}}) {
      // The smallest buffer: two blocks.
      for (int64_t buffer : {kBlockScanBuffer, int64_t{0}}) {
        SCOPED_TRACE(::testing::Message() << c.name << " step " << step << " buffer " << buffer);
        BuildPlan plan = PlanFor(*index, c.local, step, buffer);
        int64_t remote = 0;
        ASSERT_EQ(Apply(plan, c.local, target, remote), target);
        EXPECT_LE(remote, c.max_remote);
        EXPECT_EQ(plan.LocalBytes() + remote, static_cast<int64_t>(target.size()));
      }
    }
  }
}

// Blocks that repeat in the target (runs of zeros, say) all come from one
// place in the local file, and neighbouring local blocks form one segment.
TEST(BlockMatcherTest, EqualBlocksShareOnePlaceAndSegmentsJoin) {
  const int64_t B = 1024;
  const std::string zeros(8 * B, '\0');
  const std::string target = Noise(4 * B, 8) + zeros + Noise(4 * B, 9);
  TempDir dir;
  auto index = BuildBlockIndex(dir.Write("target", target), B);
  ASSERT_TRUE(index);
  const std::string local = std::string(B, '\0') + Noise(4 * B, 8) + Noise(4 * B, 9);
  BuildPlan plan = PlanFor(*index, local, 1 << 20);
  int64_t remote = 0;
  ASSERT_EQ(Apply(plan, local, target, remote), target);
  EXPECT_EQ(remote, 0);
  const std::vector<PlanSegment> want = {
      {0, 4 * B, B}, {4 * B, B, 0}, {5 * B, B, 0},  {6 * B, B, 0},  {7 * B, B, 0},
      {8 * B, B, 0}, {9 * B, B, 0}, {10 * B, B, 0}, {11 * B, B, 0}, {12 * B, 4 * B, 5 * B},
  };
  EXPECT_EQ(plan.segments, want);
}

// A file of repeated blocks (zeros, a short pattern), or an index whose
// blocks share one weak checksum, costs the scan no more than distinct
// data: at most five strong hashes per block of local data, and each index
// block visited at most once, whatever the index holds. The honest cases
// still find every block.
TEST(BlockMatcherTest, RepeatedOrCollidingBlocksCostLinearWork) {
  const int64_t B = 1024;
  const size_t size = 4 << 20;
  const size_t blocks = size / B;
  TempDir dir;
  const std::string zeros(size, '\0');
  std::string pattern;  // five distinct blocks, each about 800 times
  while (pattern.size() < size) pattern += Noise(2560, 21);
  pattern.resize(size);
  auto zero_index = BuildBlockIndex(dir.Write("zeros", zeros), B);
  auto pattern_index = BuildBlockIndex(dir.Write("pattern", pattern), B);
  ASSERT_TRUE(zero_index && pattern_index);
  // Every block has the weak checksum of a block of zeros and a strong
  // hash of its own; with_real keeps the real block of zeros as the last.
  auto colliding = [&](bool with_real) {
    BlockIndex index = *zero_index;
    index.strong.assign(blocks * index.strong_bytes, 0);
    const std::string strong = Noise(index.strong.size(), 22);
    std::memcpy(index.strong.data(), strong.data(), strong.size());
    if (with_real) {
      std::memcpy(index.strong.data() + (blocks - 1) * index.strong_bytes,
                  zero_index->Strong(0).data(), index.strong_bytes);
    }
    return index;
  };
  const struct {
    const char* name;
    BlockIndex index;
    std::string local;
    size_t want_found;
  } cases[] = {
      {"zeros against zeros", *zero_index, zeros, blocks},
      {"a repeated pattern, moved", *pattern_index, Noise(100, 23) + pattern, blocks},
      {"distinct blocks sharing one weak checksum", colliding(false), zeros, 0},
      {"the same beside the real block", colliding(true), zeros, 1},
  };
  for (const auto& c : cases) {
    BlockMatcher matcher(c.index);
    size_t at = 0;
    auto st = matcher.Scan(static_cast<int64_t>(c.local.size()),
                           [&](char* buf, size_t n) -> Result<size_t> {
                             size_t k = std::min(n, c.local.size() - at);
                             std::memcpy(buf, c.local.data() + at, k);
                             at += k;
                             return k;
                           });
    ASSERT_TRUE(st) << c.name;
    EXPECT_EQ(static_cast<size_t>(std::count_if(matcher.found().begin(), matcher.found().end(),
                                                [](int64_t f) { return f >= 0; })),
              c.want_found)
        << c.name;
    const int64_t local_blocks = static_cast<int64_t>(c.local.size()) / B + 1;
    EXPECT_LE(matcher.cost().strong_hashes, 5 * local_blocks) << c.name;
    EXPECT_LE(matcher.cost().blocks_visited, static_cast<int64_t>(c.index.blocks())) << c.name;
  }
}

}  // namespace
}  // namespace common
