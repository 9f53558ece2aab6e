// A block index as the launcher receives it, and the search of a local file
// for its blocks. The input is a 4-byte little-endian length, that many
// bytes of index, and the local file's bytes. An accepted index must encode
// back to exactly its bytes; every block the search reports found must really
// lie at its place in the local data (zeros past its end); the plan must
// cover the file once, in order.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "common/patcher/block_checksum.h"
#include "common/patcher/block_index.h"
#include "common/patcher/block_match.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const size_t n = data[0] | data[1] << 8 | data[2] << 16 | static_cast<size_t>(data[3]) << 24;
  std::string_view rest(reinterpret_cast<const char*>(data) + 4, size - 4);
  std::string_view index_bytes = rest.substr(0, n);
  std::string_view local = rest.substr(index_bytes.size());

  auto index = common::DecodeBlockIndex(index_bytes);
  if (!index) return 0;
  FUZZ_CHECK(common::EncodeBlockIndex(*index) == index_bytes,
             "an accepted index does not encode back to its bytes");

  common::BlockMatcher matcher(*index);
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
  std::string window(block, '\0');
  for (size_t j = 0; j < index->blocks(); ++j) {
    const int64_t found = matcher.found()[j];
    if (found < 0) continue;
    FUZZ_CHECK(static_cast<size_t>(found) < local.size(), "a block found past the local data");
    std::fill(window.begin(), window.end(), '\0');
    std::string_view there = local.substr(static_cast<size_t>(found), block);
    std::memcpy(window.data(), there.data(), there.size());
    FUZZ_CHECK(common::WeakChecksum(window) == index->weak[j],
               "a found block's weak checksum differs");
    auto strong = common::StrongHash(window);
    FUZZ_CHECK(std::string_view(reinterpret_cast<const char*>(strong.data()),
                                static_cast<size_t>(index->strong_bytes)) == index->Strong(j),
               "a found block's strong hash differs");
  }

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
