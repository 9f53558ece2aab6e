#include "common/net/range_fetch.h"

#include <memory>
#include <optional>
#include <vector>

#include "common/base/format.h"
#include "common/base/text.h"

namespace common::http {
namespace {

// Whether a 200 answer to request is another version of the resource than
// the one its If-Range names. Without a validator on either side nothing
// says so.
bool AnotherVersion(const Request& request, const ResponseHead& head) {
  std::string_view asked;
  for (const Header& h : request.headers) {
    if (EqualFoldAscii(h.name, "If-Range")) asked = h.value;
  }
  const std::string answered = RangeValidator(head);
  return !asked.empty() && !answered.empty() && answered != asked;
}

}  // namespace

// The kind is told by the cause: the error's own code is RangeRefusedError's.
Error SeveralRangesRefusedError(std::string message) {
  auto kind = std::make_shared<const Error>(
      message, nullptr, std::make_error_code(std::errc::protocol_not_supported));
  Error refused = RangeRefusedError(std::move(message));
  return Error(refused.message(), std::move(kind), refused.code());
}

bool IsSeveralRangesRefused(const Error& e) {
  return IsRangeRefused(e) && e.cause() != nullptr &&
         e.cause()->code() == std::make_error_code(std::errc::protocol_not_supported);
}

Status FetchRanges(Client& client, Request request, std::span<const ByteRange> ranges,
                   int64_t complete, const RangeHandler& handler) {
  if (!ValidRangeList(ranges, complete)) return Fail(RangeRefusedError("lista de rangos inválida"));
  request.headers.push_back({"Range", RangeHeaderValue(ranges, complete)});
  std::optional<RangeBodyReader> reader;
  std::optional<Error> head_error;
  bool whole = false;
  bool several_refused = false;
  int64_t whole_offset = 0;
  int status = 0;
  std::string where = request.url;

  ResponseHandler h;
  h.on_head = [&](const ResponseHead& head) {
    status = head.status;
    if (!head.final_url.empty()) where = head.final_url;
    if (head.status == 206) {
      auto r = RangeBodyReader::ForHead(head, std::vector<ByteRange>(ranges.begin(), ranges.end()),
                                        complete);
      if (!r) {
        head_error = r.error();
        return false;
      }
      reader.emplace(std::move(*r));
    } else if (head.status == 200) {
      if (ranges.size() > 1 && !AnotherVersion(request, head)) {
        // Not a byte of it is wanted: what a server sends whole for
        // several ranges it will send whole again.
        several_refused = true;
        return false;
      }
      whole = true;
    } else {
      return false;
    }
    if (handler.on_head) {
      if (auto st = handler.on_head(head, whole); !st) {
        head_error = st.error();
        return false;
      }
    }
    return true;
  };
  h.on_chunk = [&](std::string_view piece) -> Result<Flow> {
    if (handler.on_received) handler.on_received(static_cast<int64_t>(piece.size()));
    if (whole) {
      if (auto st = handler.on_bytes(whole_offset, piece); !st) return Fail(st.error());
      whole_offset += static_cast<int64_t>(piece.size());
      return Flow::kContinue;
    }
    if (auto st = reader->Feed(piece, handler.on_bytes); !st) return Fail(st.error());
    // A server may keep sending after the last part; the ranges are in.
    return reader->Ended() ? Flow::kStop : Flow::kContinue;
  };

  auto head = client.Get(request, h);
  if (!head) return Fail(head.error());
  if (head_error) return Fail(*head_error);
  if (several_refused) return Fail(SeveralRangesRefusedError());
  if (status >= 500) return Fail(Errorf("HTTP %d en %s", status, where));
  if (status != 200 && status != 206) {
    return Fail(
        RangeRefusedError(Sprintf("HTTP %d a una petición de rangos en %s", status, where)));
  }
  if (reader) return reader->Finish();
  return {};
}

}  // namespace common::http
