/*
 * Parses and builds HTTP byte-range values, and streams the body of a range response to a sink,
 * passing on only the wanted bytes at their offsets in the whole file. ForHead checks the wanted
 * list and chooses single-part or multipart/byteranges. Feed is then called with each piece of the
 * body. In multipart bodies, Feed moves through the states kPreamble, kPartHeaders, kPartData and
 * kAfterData, and ends in kEpilogue. Framing bytes collect in pending_, while cursor_ and next_
 * track the next wanted byte across parts. Ended tells the caller it may stop reading, and Finish
 * confirms every wanted byte came. Every refusal is made by RangeRefusedError, so IsRangeRefused
 * recognizes it.
 */
#include "common/net/byte_ranges.h"

#include <algorithm>
#include <limits>

#include "common/base/format.h"
#include "common/base/text.h"

namespace common::http {
namespace {

// Framing text a part may carry before its bytes; more is not a server's
// answer to a range request.
constexpr size_t kMaxPreamble = 1024;
// PartHeaders refuses a header block that grows past this without its blank line.
constexpr size_t kMaxPartHeaders = 4096;
// A longer boundary makes BoundaryOf return empty, so the response is read as a single part and
// must carry a Content-Range header.
constexpr size_t kMaxBoundary = 70;  // RFC 2046
// What may follow the closing delimiter (an epilogue, which carries nothing;
// servers send a line end): past this the body is left unread.
constexpr int64_t kMaxEpilogue = 4096;

// Digits only, no sign, at most 2^63 - 1.
std::optional<int64_t> ParseCount(std::string_view s) {
  // Nineteen digits fit in uint64 without overflow, so the int64 bound is checked only after the
  // loop.
  if (s.empty() || s.size() > 19) return std::nullopt;
  uint64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  if (n > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
  return static_cast<int64_t>(n);
}

// The boundary parameter of a multipart/byteranges Content-Type, or empty.
std::string BoundaryOf(std::string_view content_type) {
  std::string_view rest = content_type;
  size_t semi = rest.find(';');
  // The media type is compared ignoring ASCII case; any other type yields empty.
  if (!EqualFoldAscii(TrimSpace(rest.substr(0, semi)), "multipart/byteranges")) return "";
  while (semi != std::string_view::npos) {
    // semi counts from the start of rest, so rest moves on with it.
    rest = rest.substr(semi + 1);
    semi = rest.find(';');
    std::string_view param = TrimSpace(rest.substr(0, semi));
    size_t eq = param.find('=');
    if (eq == std::string_view::npos ||
        !EqualFoldAscii(TrimSpace(param.substr(0, eq)), "boundary")) {
      continue;
    }
    std::string_view value = TrimSpace(param.substr(eq + 1));
    // Surrounding quotes are removed; the quoted text is not unescaped.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    if (value.empty() || value.size() > kMaxBoundary) return "";
    return std::string(value);
  }
  return "";
}

}  // namespace

Result<ContentRange> ParseContentRange(std::string_view value) {
  auto bad = [&] { return Fail(RangeRefusedError(Sprintf("Content-Range inválido: %q", value))); };
  std::string_view v = TrimSpace(value);
  if (v.size() < 6 || !EqualFoldAscii(v.substr(0, 5), "bytes") || v[5] != ' ') return bad();
  v = TrimSpace(v.substr(6));
  size_t dash = v.find('-');
  size_t slash = v.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) {
    return bad();
  }
  auto first = ParseCount(v.substr(0, dash));
  auto last = ParseCount(v.substr(dash + 1, slash - dash - 1));
  auto complete = ParseCount(v.substr(slash + 1));
  // Example: "bytes 0-99/1000" gives {0, 99, 1000}. "bytes 5-4/10" is refused, and so is "bytes
  // 0-10/10", because last must be below complete.
  if (!first || !last || !complete || *first > *last || *last >= *complete) return bad();
  return ContentRange{*first, *last, *complete};
}

bool ValidRangeList(std::span<const ByteRange> ranges, int64_t complete) {
  if (ranges.empty() || complete <= 0) return false;
  int64_t floor = 0;
  for (size_t i = 0; i < ranges.size(); ++i) {
    const ByteRange& r = ranges[i];
    // Comparing length with complete - offset avoids the overflow that offset + length could
    // cause.
    if (r.offset < floor || r.length <= 0 || r.length > complete - r.offset) return false;
    // Touching ranges would be one range; the next must start past a gap.
    floor = r.end() + 1;
  }
  return true;
}

std::string RangeHeaderValue(std::span<const ByteRange> ranges, int64_t complete) {
  std::string out = "bytes=";
  for (size_t i = 0; i < ranges.size(); ++i) {
    if (i > 0) out += ',';
    out += std::to_string(ranges[i].offset) + "-";
    // A range that reaches the end is written open: with complete 100, {0,10} and {90,10} give
    // "bytes=0-9,90-".
    if (ranges[i].end() < complete) out += std::to_string(ranges[i].end() - 1);
  }
  return out;
}

std::string RangeValidator(const ResponseHead& head) {
  // An ETag starting with "W/" is passed over, and Last-Modified is used instead. The result is
  // empty when neither header is usable.
  if (auto etag = FindHeader(head, "ETag"); etag && !etag->empty() && !etag->starts_with("W/")) {
    return std::string(*etag);
  }
  if (auto modified = FindHeader(head, "Last-Modified"); modified && !modified->empty()) {
    return std::string(*modified);
  }
  return "";
}

Error RangeRefusedError(std::string message) {
  // The not_supported code is what IsRangeRefused tests, so the message text never matters for
  // that test.
  return Error(std::move(message), nullptr, std::make_error_code(std::errc::not_supported));
}

bool IsRangeRefused(const Error& e) {
  return e.code() == std::make_error_code(std::errc::not_supported);
}

Result<RangeBodyReader> RangeBodyReader::ForHead(const ResponseHead& head,
                                                 std::vector<ByteRange> wanted, int64_t complete) {
  if (!ValidRangeList(wanted, complete)) {
    return Fail(RangeRefusedError("lista de rangos inválida"));
  }
  RangeBodyReader reader(std::move(wanted), complete);
  reader.cursor_ = reader.wanted_.front().offset;
  std::string_view type = FindHeader(head, "Content-Type").value_or("");
  // A multipart body starts each part only when its headers are parsed. A single part starts now,
  // from the response head's Content-Range.
  if (std::string boundary = BoundaryOf(type); !boundary.empty()) {
    reader.multipart_ = true;
    reader.boundary_ = std::move(boundary);
    reader.state_ = State::kPreamble;
    return reader;
  }
  auto range = FindHeader(head, "Content-Range");
  if (!range) return Fail(RangeRefusedError("respuesta 206 sin Content-Range"));
  if (auto st = reader.BeginPart(*range); !st) return Fail(st.error());
  return reader;
}

Status RangeBodyReader::BeginPart(std::string_view content_range) {
  auto r = ParseContentRange(content_range);
  if (!r) return Fail(r.error());
  if (r->complete != complete_) {
    return Fail(RangeRefusedError(
        Sprintf("Content-Range de otro tamaño: %d != %d", r->complete, complete_)));
  }
  // last_end_ is one past the previous part, so a part that overlaps or goes backward is refused.
  if (r->first < last_end_) {
    return Fail(RangeRefusedError(Sprintf("rango fuera de orden: %s", content_range)));
  }
  // Each part carries the next wanted byte. Parts ascend: a wanted byte
  // before this part would never come, and parts with nothing wanted (between
  // the ranges or after the last) could follow one another without end.
  if (next_ == wanted_.size() || r->last < cursor_) {
    return Fail(RangeRefusedError(Sprintf("rango no pedido: %s", content_range)));
  }
  // Example: wanted {0,10} and {20,10} of 100, with bytes 0 to 9 already delivered, so cursor_ is
  // 20. The part "bytes 15-40/100" is taken, and bytes 15 to 19 are skipped. The part "bytes
  // 25-40/100" is refused, because byte 20 is missing.
  if (r->first > cursor_) {
    return Fail(RangeRefusedError(Sprintf("falta el byte %d", cursor_)));
  }
  part_pos_ = r->first;
  part_left_ = r->last - r->first + 1;
  last_end_ = r->last + 1;
  state_ = State::kPartData;
  return {};
}

Status RangeBodyReader::PartData(std::string_view bytes, const RangeDataSink& sink) {
  while (!bytes.empty() && next_ < wanted_.size()) {
    if (part_pos_ < cursor_) {
      // Bytes the server sent between two wanted ranges.
      size_t skip = static_cast<size_t>(std::min<int64_t>(cursor_ - part_pos_, bytes.size()));
      part_pos_ += static_cast<int64_t>(skip);
      bytes.remove_prefix(skip);
      continue;
    }
    const int64_t end = wanted_[next_].end();
    // The take stops at the end of the current wanted range. The sink receives the offset of the
    // first byte in the whole file.
    size_t take = static_cast<size_t>(std::min<int64_t>(end - part_pos_, bytes.size()));
    if (auto st = sink(part_pos_, bytes.substr(0, take)); !st) return st;
    part_pos_ += static_cast<int64_t>(take);
    cursor_ = part_pos_;
    bytes.remove_prefix(take);
    // When the last range is finished, next_ equals the size of wanted_ and the loop stops.
    if (cursor_ == end && ++next_ < wanted_.size()) cursor_ = wanted_[next_].offset;
  }
  // Bytes after the last wanted range are only counted, so the position stays in step with the
  // part.
  part_pos_ += static_cast<int64_t>(bytes.size());  // past every wanted byte
  return {};
}

Result<bool> RangeBodyReader::Delimiter() {
  // "--boundary" then blanks and a line end, or "--" for the last one.
  const std::string dash_boundary = "--" + boundary_;
  size_t at = 0;
  if (state_ == State::kPreamble) {
    size_t found = std::string::npos;
    // A delimiter in the preamble counts only at the start of the buffer or right after an LF;
    // matches in the middle of a line are skipped.
    for (size_t from = 0; (from = pending_.find(dash_boundary, from)) != std::string::npos;
         ++from) {
      if (from == 0 || pending_[from - 1] == '\n') {
        found = from;
        break;
      }
    }
    if (found == std::string::npos) {
      if (pending_.size() > kMaxPreamble) {
        return Fail(RangeRefusedError("cuerpo multipart sin delimitador"));
      }
      return false;
    }
    at = found + dash_boundary.size();
  } else {
    // After a part's data the delimiter must come at once. Any other byte means the part held more
    // bytes than its Content-Range, so a prefix of the delimiter only waits for more.
    const std::string delimiter = "\r\n" + dash_boundary;
    if (pending_.size() < delimiter.size()) {
      if (!std::string_view(delimiter).starts_with(pending_)) {
        return Fail(RangeRefusedError("parte multipart más larga que su Content-Range"));
      }
      return false;
    }
    if (!pending_.starts_with(delimiter)) {
      return Fail(RangeRefusedError("parte multipart más larga que su Content-Range"));
    }
    at = delimiter.size();
  }
  // Two more bytes are needed to tell the closing "--" from a line end.
  if (pending_.size() < at + 2) return false;
  if (pending_.compare(at, 2, "--") == 0) {
    state_ = State::kEpilogue;
    // Bytes after the closing "--" are counted as epilogue and dropped.
    epilogue_ = static_cast<int64_t>(pending_.size() - at - 2);
    pending_.clear();
    return true;
  }
  while (at < pending_.size() && (pending_[at] == ' ' || pending_[at] == '\t')) ++at;
  if (pending_.size() < at + 2) {
    // Padding of blanks is bounded by the same cap as the preamble, so it cannot grow pending_
    // without end.
    if (pending_.size() > kMaxPreamble) {
      return Fail(RangeRefusedError("delimitador multipart inválido"));
    }
    return false;
  }
  if (pending_.compare(at, 2, "\r\n") != 0) {
    return Fail(RangeRefusedError("delimitador multipart inválido"));
  }
  pending_.erase(0, at + 2);
  state_ = State::kPartHeaders;
  return true;
}

Result<bool> RangeBodyReader::PartHeaders() {
  size_t end = pending_.find("\r\n\r\n");
  // A part without any header has its blank line first.
  if (pending_.starts_with("\r\n")) end = 0;
  if (end == std::string::npos) {
    if (pending_.size() > kMaxPartHeaders) {
      return Fail(RangeRefusedError("cabeceras de parte multipart demasiado largas"));
    }
    return false;
  }
  std::string_view block = std::string_view(pending_).substr(0, end);
  std::optional<std::string> range;
  while (!block.empty()) {
    size_t eol = block.find("\r\n");
    std::string_view line = block.substr(0, eol);
    block = eol == std::string_view::npos ? std::string_view{} : block.substr(eol + 2);
    size_t colon = line.find(':');
    if (colon != std::string_view::npos &&
        EqualFoldAscii(TrimSpace(line.substr(0, colon)), "Content-Range")) {
      if (range) return Fail(RangeRefusedError("parte multipart con dos Content-Range"));
      range = std::string(TrimSpace(line.substr(colon + 1)));
    }
  }
  if (!range) return Fail(RangeRefusedError("parte multipart sin Content-Range"));
  // The header block and its blank line are erased. Any part data left in pending_ is consumed
  // first by Feed.
  pending_.erase(0, end == 0 ? 2 : end + 4);
  if (auto st = BeginPart(*range); !st) return Fail(st.error());
  return true;
}

Status RangeBodyReader::Feed(std::string_view piece, const RangeDataSink& sink) {
  for (;;) {
    // Epilogue bytes are only counted; Ended uses that count.
    if (state_ == State::kEpilogue) {
      epilogue_ += static_cast<int64_t>(piece.size());
      return {};
    }
    if (state_ == State::kPartData) {
      if (part_left_ == 0) {
        // In a multipart body a finished part leads to kAfterData, which Delimiter reads as the
        // delimiter after a part. In a single-part body any further byte is refused.
        if (multipart_) {
          state_ = State::kAfterData;
          continue;
        }
        if (piece.empty()) return {};
        return Fail(RangeRefusedError("respuesta más larga que su Content-Range"));
      }
      // Bytes of the part that came with its headers go first.
      const bool from_pending = !pending_.empty();
      std::string_view source = from_pending ? std::string_view(pending_) : piece;
      if (source.empty()) return {};
      size_t n = static_cast<size_t>(std::min<int64_t>(part_left_, source.size()));
      if (auto st = PartData(source.substr(0, n), sink); !st) return st;
      part_left_ -= static_cast<int64_t>(n);
      if (from_pending) {
        pending_.erase(0, n);
      } else {
        piece.remove_prefix(n);
      }
      continue;
    }
    // Both parse from pending_, and false means they need more bytes.
    Result<bool> progressed = state_ == State::kPartHeaders ? PartHeaders() : Delimiter();
    if (!progressed) return Fail(progressed.error());
    if (*progressed) continue;
    if (piece.empty()) return {};
    // Framing is collected a little at a time, so that most of a part's
    // bytes go from piece straight to the sink.
    size_t n = std::min<size_t>(piece.size(), 256);
    pending_.append(piece.substr(0, n));
    piece.remove_prefix(n);
  }
}

bool RangeBodyReader::Ended() const {
  // Ended is true only after the epilogue passes 4096 bytes, so an endless epilogue does not hold
  // the reader.
  return state_ == State::kEpilogue && epilogue_ > kMaxEpilogue;
}

Status RangeBodyReader::Finish() const {
  // A multipart body must have reached its closing delimiter; a single part must have had all its
  // bytes.
  bool ended = multipart_ ? state_ == State::kEpilogue : part_left_ == 0;
  if (!ended) return Fail(RangeRefusedError("respuesta de rangos incompleta"));
  // cursor_ names the first wanted byte that never came.
  if (next_ < wanted_.size()) return Fail(RangeRefusedError(Sprintf("falta el byte %d", cursor_)));
  return {};
}

}  // namespace common::http
