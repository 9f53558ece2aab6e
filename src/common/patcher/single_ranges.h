#pragma once
// The ranges of a file from a host that honours one range per request (an
// object store, nginx with max_ranges 1, a cache on a miss): ranges close
// to one another asked for as one, the requests spread over the run's free
// connections, and the bytes handed on in ascending order as FetchRanges
// hands them.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "common/base/error.h"
#include "common/net/byte_ranges.h"
#include "common/net/http.h"
#include "common/net/range_fetch.h"
#include "common/patcher/patch_connections.h"

namespace common {

// Ranges less than this apart are asked for as one: the bytes between them
// come from the server instead of the local file, and a request is saved.
// See docs/performance.md ("Single-range hosts") for the measurement.
inline constexpr int64_t kSingleRangeGap = 64 * 1024;

// A range fetched on a lent connection is kept in memory until its turn:
// at most this many, of at most this many bytes each (longer ones are
// fetched on the file's own connection in their turn).
inline constexpr size_t kLentRangesAhead = 8;
inline constexpr int64_t kLentRangeBytes = 1 << 20;

// ranges (ascending, apart) with those less than gap apart joined into one.
std::vector<http::ByteRange> JoinCloseRanges(std::span<const http::ByteRange> ranges, int64_t gap);

struct SingleRangeRequests {
  http::Client& client;  // the file's own connection
  // Lends further connections; null: client alone.
  PatchConnections* connections = nullptr;
  // The request of each range, without its Range header. Called on the
  // calling thread, when the request is about to go out.
  std::function<http::Request()> request;
  // Asked on the calling thread between ranges and while it waits; true
  // ends the fetch with DownloadStoppedError.
  std::function<bool()> stop;
};

// Fetches each of ranges (ValidRangeList for complete) with a request of its
// own: one after another on how.client, and meanwhile, once the first
// answer is in, the next ones on connections how.connections lends, at most
// kLentRangesAhead ahead of the one whose turn it is. Every call of handler
// comes on the calling thread: on_head for each answer used (whole as
// FetchRanges says it), on_bytes in ascending order, on_received for every
// piece of every answer. An answer that is the whole resource ends the
// fetch: its body goes to on_bytes from offset 0 and no later range is
// asked for; a lent request answered so, or failing, is asked again on
// how.client in its turn. Errors: those of FetchRanges for how.client's
// requests, the handler's, and DownloadStoppedError.
Status FetchSingleRanges(const SingleRangeRequests& how, std::span<const http::ByteRange> ranges,
                         int64_t complete, const http::RangeHandler& handler);

}  // namespace common
