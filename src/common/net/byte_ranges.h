#pragma once
// Byte ranges of HTTP: the Range header a client sends, the Content-Range of
// a 206 answer, and the body of such an answer, single-part or
// multipart/byteranges, read into exactly the bytes that were asked for.
// Everything here reads what a server sent, so every position is checked
// and anything inconsistent is refused.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/error.h"
#include "common/net/http.h"

namespace common::http {

struct ByteRange {
  int64_t offset = 0;
  int64_t length = 0;

  int64_t end() const { return offset + length; }
  bool operator==(const ByteRange&) const = default;
};

// "bytes FIRST-LAST/COMPLETE" (RFC 9110 14.4), positions inclusive.
struct ContentRange {
  int64_t first = 0;
  int64_t last = 0;
  int64_t complete = 0;
};

// Parses a Content-Range value of a satisfied range. Refuses an unknown
// complete length ("*"), first > last, last >= complete, numbers beyond
// 2^63 - 1 and anything but digits where digits belong.
Result<ContentRange> ParseContentRange(std::string_view value);

// Whether ranges are non-empty, in ascending order, apart from one another
// (neither overlapping nor touching) and inside [0, complete).
bool ValidRangeList(std::span<const ByteRange> ranges, int64_t complete);

// The Range header value for ranges (ValidRangeList): "bytes=0-99,200-299";
// a last range that reaches the end of the resource is written open, as
// "bytes=200-".
std::string RangeHeaderValue(std::span<const ByteRange> ranges, int64_t complete);

// The validator of an answer for a later If-Range: its ETag when strong,
// else its Last-Modified; empty when it has neither.
std::string RangeValidator(const ResponseHead& head);

// Errors that show a server does not answer ranges as asked (a wrong
// Content-Range, a malformed multipart body, a missing range, a refused
// range request) carry this code, so a caller can tell them from transport
// failures and stop asking for ranges.
Error RangeRefusedError(std::string message);
bool IsRangeRefused(const Error& e);

// Receives the wanted bytes with their offsets in the resource.
using RangeDataSink = std::function<Status(int64_t offset, std::string_view bytes)>;

// The body of one 206 answer, fed piece by piece. Hands the sink every byte
// of the wanted ranges exactly once and in ascending order; bytes the server
// added between them (it may join ranges) are skipped, and a part without a
// wanted byte is refused. Errors are RangeRefusedError's, or the sink's as
// they are.
class RangeBodyReader {
 public:
  // For the head of a 206 answer: single-part with Content-Range, or
  // multipart/byteranges with a boundary. wanted must satisfy ValidRangeList
  // for complete, the length the caller knows the resource has; every part
  // must name that same length.
  static Result<RangeBodyReader> ForHead(const ResponseHead& head, std::vector<ByteRange> wanted,
                                         int64_t complete);

  Status Feed(std::string_view piece, const RangeDataSink& sink);
  // Whether the rest of the body can go unread: the closing delimiter came
  // and more followed it than any server sends there. A caller stops the
  // exchange; Finish still says whether every wanted byte came.
  bool Ended() const;
  // After the last piece, or once Ended: the body was complete and every
  // wanted byte came.
  Status Finish() const;

 private:
  enum class State { kPreamble, kPartHeaders, kPartData, kAfterData, kEpilogue };

  RangeBodyReader(std::vector<ByteRange> wanted, int64_t complete)
      : wanted_(std::move(wanted)), complete_(complete) {}

  Status BeginPart(std::string_view content_range);
  Status PartData(std::string_view bytes, const RangeDataSink& sink);
  // Multipart framing between parts, over pending_; false when it needs
  // more bytes.
  Result<bool> Delimiter();
  Result<bool> PartHeaders();

  std::vector<ByteRange> wanted_;
  int64_t complete_ = 0;
  size_t next_ = 0;        // the wanted range being filled
  int64_t cursor_ = 0;     // the next wanted byte's offset
  int64_t part_pos_ = 0;   // the resource offset of the part's next byte
  int64_t part_left_ = 0;  // bytes of the current part still to come
  int64_t last_end_ = 0;   // the end of the previous part (parts ascend)
  int64_t epilogue_ = 0;   // bytes after the closing delimiter
  bool multipart_ = false;
  std::string boundary_;
  State state_ = State::kPartData;
  std::string pending_;  // framing text not yet understood
};

}  // namespace common::http
