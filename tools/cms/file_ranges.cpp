#include "file_ranges.h"

#include "common/base/format.h"

namespace cms {
namespace {

constexpr const char* kBoundary = "brightfold-byteranges";

}  // namespace

FileAnswer DecideFileAnswer(const httplib::Request& req, int64_t size, int64_t mtime,
                            const std::optional<Fault>& fault, int64_t extra) {
  FileAnswer a;
  const bool changed = fault && fault->change;
  if (changed) a.change_at = *fault->change;
  // Like nginx's: the size and the time of the last write, so a changed
  // file gets another validator.
  a.etag = common::Sprintf("\"%x-%x%s\"", size, mtime, changed ? "-changed" : "");
  std::string if_range = req.get_header_value("If-Range");
  const bool whole = req.ranges.empty() || (fault && fault->ignore_ranges) ||
                     (!if_range.empty() && if_range != a.etag);
  if (whole) {
    a.body.push_back({size + extra, 0, ""});
    a.length = size + extra;
    return a;
  }
  std::vector<std::pair<int64_t, int64_t>> ranges;  // first, last (inclusive)
  for (const auto& [first, last] : req.ranges) {
    int64_t f = first, l = last;
    if (f < 0) {  // the last -l bytes
      if (l <= 0) continue;
      f = std::max<int64_t>(size - l, 0);
      l = size - 1;
    } else if (l < 0 || l >= size) {
      l = size - 1;
    }
    if (f >= size || l < f) continue;
    ranges.emplace_back(f, l);
  }
  if (ranges.empty()) {
    a.status = 416;
    a.content_range = common::Sprintf("bytes */%d", size);
    return a;
  }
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
