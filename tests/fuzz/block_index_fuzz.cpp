// A block index as the launcher receives it, and the search of a local file
// for its blocks. The input's first byte chooses where the index comes from:
//   even: a 4-byte little-endian length n and n bytes of index, decoded as
//         the launcher decodes one (an accepted index must encode back to
//         exactly its bytes);
//   odd:  made here from a target file (a byte for the block size, 1 to
//         2 KiB, a byte for the strong hash length, a 2-byte length t and t
//         bytes that expand into the target);
// and the rest expands into the local file. An expansion is a list of
// pieces, each a count c, a length l and l bytes, that stand for c + 1
// copies of the bytes: a few bytes of input make the runs of zeros and the
// repeated patterns that real files have. Bits 1 to 3 of the first byte
// give the scan's buffer in KiB (two blocks at least), to move its edges.
//
// Every block the search reports found must really lie at its place in the
// local data (zeros past its end), and exactly where a plain search over
// every block at every offset finds it; the scan stays within five strong
// hashes per block of local data and visits each block of the index at most
// once; the plan covers the file once, in order.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/patcher/block_checksum.h"
#include "common/patcher/block_index.h"
#include "common/patcher/block_match.h"
#include "fuzz_check.h"

namespace {

// Bounds that keep an execution to a millisecond or so: larger blocks and
// files only repeat what these reach.
constexpr size_t kMaxFile = 16 << 10;
constexpr int64_t kMaxScanBlock = 4096;

// The bytes that spec stands for (see above), at most kMaxFile of them.
// Strings here are filled with memcpy and memset: their own fills and
// appends are instrumented byte by byte in a harness, and would cost most
// of an execution.
std::string Expand(std::string_view spec) {
  std::string out;
  out.resize_and_overwrite(kMaxFile, [&spec](char* buf, size_t cap) {
    size_t n = 0;
    while (spec.size() >= 2 && n < cap) {
      const size_t copies = static_cast<uint8_t>(spec[0]) + size_t{1};
      const std::string_view bytes = spec.substr(2, static_cast<uint8_t>(spec[1]));
      spec.remove_prefix(2 + bytes.size());
      for (size_t i = 0; i < copies && n < cap && !bytes.empty(); ++i) {
        const size_t k = std::min(bytes.size(), cap - n);
        std::memcpy(buf + n, bytes.data(), k);
        n += k;
      }
    }
    return n;
  });
  return out;
}

// length bytes of data from at on, zeros past its end.
std::string Window(std::string_view data, size_t at, size_t length) {
  std::string out;
  out.resize_and_overwrite(length, [&](char* buf, size_t n) {
    const std::string_view there = data.substr(std::min(at, data.size()), n);
    std::memcpy(buf, there.data(), there.size());
    std::memset(buf + there.size(), 0, n - there.size());
    return n;
  });
  return out;
}

std::string StrongOf(std::string_view window, int strong_bytes) {
  const auto strong = common::StrongHash(window);
  return std::string(reinterpret_cast<const char*>(strong.data()),
                     static_cast<size_t>(strong_bytes));
}

common::BlockIndex IndexOf(std::string_view target, int64_t block_size, int strong_bytes) {
  common::BlockIndex index;
  index.file_size = static_cast<int64_t>(target.size());
  index.block_size = block_size;
  index.strong_bytes = strong_bytes;
  const size_t block = static_cast<size_t>(block_size);
  for (size_t at = 0; at < target.size(); at += block) {
    const std::string window = Window(target, at, block);
    index.weak.push_back(common::WeakChecksum(window));
    const std::string strong = StrongOf(window, strong_bytes);
    index.strong.insert(index.strong.end(), strong.begin(), strong.end());
  }
  return index;
}

// What the scan must find, by the plainest search: at each offset every
// block with the window's weak checksum is compared by its strong hash; a
// window that is a block moves the search a block on, and a block is found
// where it first appears. The same bound of strong hashes ends it.
std::vector<int64_t> PlainSearch(const common::BlockIndex& index, std::string_view local) {
  std::vector<int64_t> found(index.blocks(), -1);
  if (index.blocks() == 0) return found;
  const size_t block = static_cast<size_t>(index.block_size);
  std::unordered_map<uint32_t, std::vector<size_t>> by_weak;
  for (size_t j = 0; j < index.blocks(); ++j) by_weak[index.weak[j]].push_back(j);
  const std::string data = Window(local, 0, local.size() + block);
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
  int64_t budget = 5 * (static_cast<int64_t>(local.size() / block) + 1);
  common::RollingChecksum weak(index.block_size);
  weak.Reset(bytes);
  for (size_t at = 0; at < local.size() && budget > 0;) {
    auto it = by_weak.find(weak.value());
    bool is_block = false;
    if (it != by_weak.end()) {
      --budget;
      const std::string strong =
          StrongOf(std::string_view(data).substr(at, block), index.strong_bytes);
      for (size_t j : it->second) {
        if (index.Strong(j) != strong) continue;
        is_block = true;
        if (found[j] < 0) found[j] = static_cast<int64_t>(at);
      }
    }
    if (is_block) {
      at += block;
      if (at < local.size()) weak.Reset(bytes + at);
    } else {
      weak.Roll(bytes[at], bytes[at + block]);
      ++at;
    }
  }
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t how = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::optional<common::BlockIndex> index;
  if ((how & 1) == 0) {
    if (rest.size() < 4) return 0;
    const size_t n = static_cast<uint8_t>(rest[0]) | static_cast<uint8_t>(rest[1]) << 8 |
                     static_cast<uint8_t>(rest[2]) << 16 |
                     static_cast<size_t>(static_cast<uint8_t>(rest[3])) << 24;
    const std::string_view index_bytes = rest.substr(4, n);
    rest.remove_prefix(4 + index_bytes.size());
    auto decoded = common::DecodeBlockIndex(index_bytes);
    if (!decoded) return 0;
    FUZZ_CHECK(common::EncodeBlockIndex(*decoded) == index_bytes,
               "an accepted index does not encode back to its bytes");
    if (decoded->block_size > kMaxScanBlock) return 0;
    index = std::move(*decoded);
  } else {
    if (rest.size() < 4) return 0;
    const int64_t block_size = 1024 + 4 * static_cast<int64_t>(static_cast<uint8_t>(rest[0]));
    const int strong_bytes = common::kMinStrongBytes + static_cast<uint8_t>(rest[1]) % 13;
    const size_t t = static_cast<uint8_t>(rest[2]) | static_cast<uint8_t>(rest[3]) << 8;
    const std::string_view target_spec = rest.substr(4, t);
    rest.remove_prefix(4 + target_spec.size());
    index = IndexOf(Expand(target_spec), block_size, strong_bytes);
    auto back = common::DecodeBlockIndex(common::EncodeBlockIndex(*index));
    FUZZ_CHECK(back && back->weak == index->weak && back->strong == index->strong,
               "an index made of a file does not decode to itself");
  }
  const std::string local = Expand(rest);
  const int64_t buffer = 1024 * ((how >> 1) & 7);

  common::BlockMatcher matcher(*index, buffer);
  size_t at = 0;
  auto st = matcher.Scan(static_cast<int64_t>(local.size()),
                         [&](char* buf, size_t want) -> common::Result<size_t> {
                           // Short reads, to move the buffer's edges around.
                           size_t k = std::min({want, local.size() - at, size_t{4099}});
                           std::memcpy(buf, local.data() + at, k);
                           at += k;
                           return k;
                         });
  FUZZ_CHECK(st.has_value(), "the scan of memory failed");

  const size_t block = static_cast<size_t>(index->block_size);
  for (size_t j = 0; j < index->blocks(); ++j) {
    const int64_t found = matcher.found()[j];
    if (found < 0) continue;
    FUZZ_CHECK(static_cast<size_t>(found) < local.size(), "a block found past the local data");
    const std::string window = Window(local, static_cast<size_t>(found), block);
    FUZZ_CHECK(common::WeakChecksum(window) == index->weak[j],
               "a found block's weak checksum differs");
    FUZZ_CHECK(StrongOf(window, index->strong_bytes) == index->Strong(j),
               "a found block's strong hash differs");
  }
  FUZZ_CHECK(matcher.found() == PlainSearch(*index, local),
             "the scan found other blocks or places than the plain search");
  const int64_t local_blocks = static_cast<int64_t>(local.size() / block) + 1;
  FUZZ_CHECK(matcher.cost().strong_hashes <= 5 * local_blocks,
             "more than five strong hashes per block of local data");
  FUZZ_CHECK(matcher.cost().blocks_visited <= static_cast<int64_t>(index->blocks()),
             "a block of the index visited more than once");

  common::BuildPlan plan = matcher.Plan("local");
  int64_t covered = 0;
  for (const common::PlanSegment& s : plan.segments) {
    FUZZ_CHECK(s.offset == covered && s.length > 0, "the plan leaves a gap or overlaps");
    FUZZ_CHECK(s.local < 0 || s.local < static_cast<int64_t>(local.size()),
               "a local segment starts past the local data");
    covered += s.length;
  }
  FUZZ_CHECK(covered == index->file_size, "the plan does not cover the file");
  return 0;
}
