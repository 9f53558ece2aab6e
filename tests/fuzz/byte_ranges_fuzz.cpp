// The body of a 206 answer to a range request, as a server might send it.
// Lines: the Content-Type, the Content-Range, the ranges asked for
// ("offset+length" items separated by commas, within 100 bytes), the size
// of the pieces the body arrives in, then the body. The reader may hand on
// only bytes that were asked for, each once, in order; the body is fed until
// it ends or the reader says the rest can go unread, as a request does; when
// the reader accepts the answer every byte asked for has come.

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/net/byte_ranges.h"
#include "fuzz_check.h"
#include "split.h"

namespace {

constexpr int64_t kComplete = 100;

int64_t Number(std::string_view s) {
  int64_t n = 0;
  std::from_chars(s.data(), s.data() + s.size(), n);
  return n;
}

std::vector<common::http::ByteRange> Wanted(std::string_view text) {
  std::vector<common::http::ByteRange> out;
  while (!text.empty()) {
    size_t comma = text.find(',');
    std::string_view item = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    size_t plus = item.find('+');
    if (plus == std::string_view::npos) continue;
    out.push_back({Number(item.substr(0, plus)), Number(item.substr(plus + 1))});
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto parts = fuzz::SplitInput(data, size, 5);
  if (auto r = common::http::ParseContentRange(parts[1])) {
    FUZZ_CHECK(r->first >= 0 && r->first <= r->last && r->last < r->complete,
               "an inconsistent Content-Range was accepted", parts[1]);
  }
  auto wanted = Wanted(parts[2]);
  if (!common::http::ValidRangeList(wanted, kComplete)) return 0;
  const size_t step = static_cast<size_t>(std::clamp<int64_t>(Number(parts[3]), 1, 1 << 16));

  common::http::ResponseHead head{206, "", {}};
  if (!parts[0].empty()) head.headers.push_back({"Content-Type", std::string(parts[0])});
  if (!parts[1].empty()) head.headers.push_back({"Content-Range", std::string(parts[1])});
  auto reader = common::http::RangeBodyReader::ForHead(head, wanted, kComplete);
  if (!reader) return 0;

  size_t range = 0;
  int64_t next = wanted.front().offset;
  common::http::RangeDataSink sink = [&](int64_t offset, std::string_view bytes) -> common::Status {
    FUZZ_CHECK(range < wanted.size() && offset == next && !bytes.empty() &&
                   offset + static_cast<int64_t>(bytes.size()) <= wanted[range].end(),
               "bytes handed on out of order or not asked for");
    next += static_cast<int64_t>(bytes.size());
    if (next == wanted[range].end() && ++range < wanted.size()) next = wanted[range].offset;
    return {};
  };
  std::string_view body = parts[4];
  for (size_t at = 0; at < body.size() && !reader->Ended(); at += step) {
    if (!reader->Feed(body.substr(at, step), sink)) return 0;
  }
  if (reader->Finish()) {
    FUZZ_CHECK(range == wanted.size(), "an answer missing bytes was accepted");
  }
  return 0;
}
