#include "file_ranges.h"

#include <algorithm>
#include <utility>

#include "common/base/format.h"

namespace cms {
namespace {

constexpr const char* kBoundary = "brightfold-byteranges";
// The most ranges a request is answered with: beyond, the whole file, as
// nginx does past its max_ranges. Twice what the launcher asks for at once.
constexpr size_t kMaxRanges = 64;

using Span = std::pair<int64_t, int64_t>;  // first, last (inclusive)

// The ranges of requested that a file of size bytes can satisfy, cut to it.
std::vector<Span> Satisfiable(const httplib::Ranges& requested, int64_t size) {
  std::vector<Span> out;
  for (const auto& [first, last] : requested) {
    int64_t f = first, l = last;
    if (f < 0) {  // the last -l bytes
      if (l <= 0) continue;
      f = std::max<int64_t>(size - l, 0);
      l = size - 1;
    } else if (l < 0 || l >= size) {
      l = size - 1;
    }
    if (f >= size || l < f) continue;
    out.emplace_back(f, l);
  }
  return out;
}

// Overlapping and touching ranges joined, in ascending order. When none
// join, the ranges keep the order they were asked in (RFC 9110 15.3.7.2).
std::vector<Span> Joined(std::vector<Span> ranges) {
  std::vector<Span> sorted = ranges;
  std::sort(sorted.begin(), sorted.end());
  std::vector<Span> joined;
  for (const Span& r : sorted) {
    if (!joined.empty() && r.first <= joined.back().second + 1) {
      joined.back().second = std::max(joined.back().second, r.second);
    } else {
      joined.push_back(r);
    }
  }
  return joined.size() == ranges.size() ? ranges : joined;
}

}  // namespace

FileAnswer DecideFileAnswer(const httplib::Request& req, int64_t size, int64_t mtime,
                            const std::optional<Fault>& fault, int64_t extra) {
  FileAnswer a;
  const bool changed = fault && fault->change;
  if (changed) a.change_at = *fault->change;
  // Like nginx's: the size and the time of the last write, so a changed
  // file gets another validator.
  a.etag = common::Sprintf("\"%x-%x%s\"", size, mtime, changed ? "-changed" : "");
  auto whole = [&a, size, extra] {
    a.body.push_back({size + extra, 0, ""});
    a.length = size + extra;
    return a;
  };
  std::string if_range = req.get_header_value("If-Range");
  // Bounded before anything else is looked at: what a request may cost.
  if (req.ranges.empty() || req.ranges.size() > kMaxRanges || (fault && fault->ignore_ranges) ||
      (fault && fault->single_range && req.ranges.size() > 1) ||
      (!if_range.empty() && if_range != a.etag)) {
    return whole();
  }
  std::vector<Span> ranges = Satisfiable(req.ranges, size);
  if (ranges.empty()) {
    a.status = 416;
    a.content_range = common::Sprintf("bytes */%d", size);
    return a;
  }
  // Ranges that ask for more bytes than the file holds get the file, as
  // nginx answers them: no answer is longer than the whole file and a part
  // head per range.
  int64_t asked = 0;
  for (const auto& [f, l] : ranges) {
    asked += l - f + 1;
    if (asked > size) return whole();
  }
  ranges = Joined(std::move(ranges));
  a.status = 206;
  if (ranges.size() == 1) {
    a.content_range = common::Sprintf("bytes %d-%d/%d", ranges[0].first, ranges[0].second, size);
    a.body.push_back({ranges[0].second - ranges[0].first + 1, ranges[0].first, ""});
  } else {
    a.content_type = std::string("multipart/byteranges; boundary=") + kBoundary;
    for (const auto& [f, l] : ranges) {
      std::string head = common::Sprintf(
          "\r\n--%s\r\nContent-Type: application/octet-stream\r\nContent-Range: bytes "
          "%d-%d/%d\r\n\r\n",
          kBoundary, f, l, size);
      a.body.push_back({static_cast<int64_t>(head.size()), -1, head});
      a.body.push_back({l - f + 1, f, ""});
    }
    std::string tail = common::Sprintf("\r\n--%s--\r\n", kBoundary);
    a.body.push_back({static_cast<int64_t>(tail.size()), -1, tail});
  }
  for (const BodyPiece& p : a.body) a.length += p.length;
  return a;
}

}  // namespace cms
