#include "common/patcher/block_match.h"

#include <algorithm>
#include <cstring>

#include "common/patcher/block_checksum.h"

namespace common {

BlockMatcher::BlockMatcher(const BlockIndex& index, int64_t buffer)
    : index_(index), buffer_(buffer), found_(index.blocks(), -1) {
  uint64_t bits = 64;
  while (bits < 16 * static_cast<uint64_t>(index.blocks())) bits *= 2;
  filter_.assign(bits / 64, 0);
  filter_mask_ = static_cast<uint32_t>(bits - 1);
  by_weak_.resize(index.blocks());
  for (uint32_t i = 0; i < by_weak_.size(); ++i) {
    by_weak_[i] = i;
    uint32_t bit = Mix(index.weak[i]) & filter_mask_;
    filter_[bit >> 6] |= uint64_t{1} << (bit & 63);
  }
  std::sort(by_weak_.begin(), by_weak_.end(), [&index](uint32_t a, uint32_t b) {
    if (index.weak[a] != index.weak[b]) return index.weak[a] < index.weak[b];
    const int order = index.Strong(a).compare(index.Strong(b));
    return order != 0 ? order < 0 : a < b;
  });
}

bool BlockMatcher::Confirm(uint32_t weak, const uint8_t* window, int64_t offset) {
  auto lo = std::partition_point(by_weak_.begin(), by_weak_.end(),
                                 [&](uint32_t b) { return index_.weak[b] < weak; });
  auto hi =
      std::partition_point(lo, by_weak_.end(), [&](uint32_t b) { return index_.weak[b] == weak; });
  if (lo == hi) return false;  // the filter's own chance hit
  --strong_budget_;
  ++cost_.strong_hashes;
  const auto strong = StrongHash(std::string_view(reinterpret_cast<const char*>(window),
                                                  static_cast<size_t>(index_.block_size)));
  const std::string_view mine(reinterpret_cast<const char*>(strong.data()),
                              static_cast<size_t>(index_.strong_bytes));
  // However many blocks share the weak checksum, those with this strong
  // hash are found by halving, not one by one.
  lo = std::partition_point(lo, hi, [&](uint32_t b) { return index_.Strong(b) < mine; });
  hi = std::partition_point(lo, hi, [&](uint32_t b) { return index_.Strong(b) == mine; });
  if (lo == hi) return false;
  // Equal blocks of the index all come from this one place, and are
  // visited once: found again, they only move the scan past the window.
  if (found_[*lo] < 0) {
    for (auto it = lo; it != hi; ++it) {
      ++cost_.blocks_visited;
      found_[*it] = offset;
    }
  }
  return true;
}

Status BlockMatcher::Scan(int64_t local_size, const LocalRead& read) {
  const int64_t block = index_.block_size;
  cost_ = {};
  if (index_.blocks() == 0 || local_size <= 0) return {};
  // Strong hashes allowed: five per block of local data. A window found
  // moves the scan a block on, so at most one per block confirms a match
  // and four are left for weak checksums equal by chance.
  strong_budget_ = 5 * (local_size / block + 1);

  const size_t data_cap = static_cast<size_t>(std::max<int64_t>(buffer_, 2 * block));
  std::vector<uint8_t> buf(data_cap + static_cast<size_t>(block));
  int64_t buf_off = 0;  // the local offset of buf[0]
  size_t buf_len = 0;   // bytes in buf, the zeros after the end included
  int64_t end = local_size;
  int64_t read_total = 0;
  bool padded = false;

  // Keeps the bytes from pos on and reads as much as fits after them; at the
  // end of the data, a block of zeros follows.
  auto refill = [&](int64_t pos) -> Status {
    const size_t keep_from = static_cast<size_t>(pos - buf_off);
    std::memmove(buf.data(), buf.data() + keep_from, buf_len - keep_from);
    buf_len -= keep_from;
    buf_off = pos;
    while (buf_len < data_cap && read_total < end) {
      size_t want = static_cast<size_t>(std::min<int64_t>(data_cap - buf_len, end - read_total));
      auto n = read(reinterpret_cast<char*>(buf.data() + buf_len), want);
      if (!n) return Fail(n.error());
      if (*n == 0) {
        end = read_total;  // the file is shorter than it said
        break;
      }
      buf_len += *n;
      read_total += static_cast<int64_t>(*n);
    }
    if (read_total >= end) {
      std::fill(buf.begin() + static_cast<std::ptrdiff_t>(buf_len),
                buf.begin() + static_cast<std::ptrdiff_t>(buf_len + block), 0);
      buf_len += static_cast<size_t>(block);
      padded = true;
    }
    return {};
  };

  RollingChecksum rolling(block);
  bool fresh = true;
  int64_t pos = 0;
  while (pos < end && strong_budget_ > 0) {
    if (!padded && pos + block >= buf_off + static_cast<int64_t>(buf_len)) {
      if (auto st = refill(pos); !st) return st;
      if (pos >= end) break;
    }
    size_t i = static_cast<size_t>(pos - buf_off);
    if (fresh) {
      rolling.Reset(buf.data() + i);
      fresh = false;
    }
    // Windows that lie in the buffer, with the byte after them to roll in.
    const size_t stop = static_cast<size_t>(
        std::min<int64_t>(static_cast<int64_t>(buf_len) - block, end - buf_off));
    bool jumped = false;
    for (; i < stop; ++i) {
      const uint32_t weak = rolling.value();
      if (MayHold(weak) && Confirm(weak, buf.data() + i, buf_off + static_cast<int64_t>(i))) {
        jumped = true;
        break;
      }
      if (strong_budget_ <= 0) break;
      rolling.Roll(buf[i], buf[i + static_cast<size_t>(block)]);
    }
    if (jumped) {
      // The bytes of a found block are not searched again.
      pos = buf_off + static_cast<int64_t>(i) + block;
      fresh = true;
    } else {
      pos = buf_off + static_cast<int64_t>(i);
    }
  }
  return {};
}

BuildPlan BlockMatcher::Plan(std::string local_path) const {
  BuildPlan plan;
  plan.local_path = std::move(local_path);
  for (size_t j = 0; j < index_.blocks(); ++j) {
    const int64_t offset = static_cast<int64_t>(j) * index_.block_size;
    const int64_t length = index_.BlockLength(j);
    const int64_t local = found_[j];
    if (!plan.segments.empty()) {
      PlanSegment& last = plan.segments.back();
      const bool both_remote = last.local < 0 && local < 0;
      const bool contiguous_local = last.local >= 0 && local == last.local + last.length;
      if (both_remote || contiguous_local) {
        last.length += length;
        continue;
      }
    }
    plan.segments.push_back({offset, length, local});
  }
  return plan;
}

}  // namespace common
