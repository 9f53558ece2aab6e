#pragma once
// One GET for some byte ranges of a resource whose length the caller knows,
// with the answer checked byte by byte (byte_ranges.h).

#include <cstdint>
#include <functional>
#include <span>

#include "common/base/error.h"
#include "common/net/byte_ranges.h"
#include "common/net/http.h"

namespace common::http {

struct RangeHandler {
  // Called once with the answer's head. whole is true when the server sent
  // the whole resource (200) instead of the ranges: on_bytes then gets the
  // body from offset 0. An error ends the exchange and is returned as is.
  std::function<Status(const ResponseHead& head, bool whole)> on_head;
  // The bytes, with their offsets in the resource, in ascending order.
  RangeDataSink on_bytes;
  // Every piece of the body as it arrives, framing and bytes between the
  // ranges included: what the answer cost. Optional.
  std::function<void(int64_t bytes)> on_received;
};

// GETs request with a Range header for ranges (ValidRangeList for complete)
// and hands the answer to handler. A 206 answer must deliver exactly the
// ranges, and say complete as the resource's length. Errors: the client's
// (transport), the handler's, "HTTP %d en %s" for a status of 500 or more,
// and RangeRefusedError for every other answer that is neither 200 nor 206
// (416 included) and for a 206 answer that breaks its own framing or misses
// a byte. Whatever a multipart answer sends after its closing delimiter is
// read only a few KiB far: then the exchange ends, with the ranges in.
//
// A 200 answer to a request for several ranges is the whole resource by a
// server that honours one range per request at most (an object store,
// nginx with max_ranges 1, a cache on a miss): unless it names another
// validator than the request's If-Range (the resource changed, and the
// answer is its new version, handed on whole), its body is left unread,
// handler is not called, and the error is SeveralRangesRefusedError. The
// client then opens a new connection for its next request.
Status FetchRanges(Client& client, Request request, std::span<const ByteRange> ranges,
                   int64_t complete, const RangeHandler& handler);

// The error of a request for several ranges answered with the whole
// resource, its body unread (FetchRanges): a refusal of ranges
// (IsRangeRefused, so that a caller who knows no better gives the ranges
// up) of its own kind, so that a caller asks that server for one range at
// a time instead. Without a message, FetchRanges's.
Error SeveralRangesRefusedError(
    std::string message =
        "el servidor respondió con el archivo entero a una petición de varios rangos");
bool IsSeveralRangesRefused(const Error& e);

}  // namespace common::http
