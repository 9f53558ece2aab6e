#pragma once
// Faults on demand for tests: per request path, make the server answer with
// a status, a delay, a truncated, oversized, endless, altered or trickling
// body, a redirect (or a redirect loop), or a connection that stalls. Each fault may be limited to
// the first N requests of its path. Every request is counted per path, in
// bounded memory whatever paths are asked for.

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "common/base/error.h"
#include "common/base/json_fwd.h"

namespace cms {

struct Fault {
  std::optional<int> status;              // answer with this status and a short body
  std::chrono::milliseconds delay{0};     // wait before answering normally
  std::optional<int64_t> truncate;        // announce the full length, send only this many bytes
  std::optional<int64_t> oversize;        // send this many extra bytes after the real body
  std::optional<std::string> body;        // send this body instead of the real one
  std::optional<std::string> redirect;    // 302 to this address
  bool redirect_loop = false;             // 302 to the same path, forever
  bool stall = false;                     // accept, then never answer
  bool endless = false;                   // stream bytes without a length until the client hangs up
  std::optional<int64_t> flip;            // the body with the byte at this offset changed
  std::chrono::milliseconds trickle{0};   // send the body one byte per this interval
  bool ignore_ranges = false;             // answer a file's Range request with 200 and everything
  bool single_range = false;              // the same for a request of several ranges only
  std::optional<int64_t> cut_range;       // drop a file's 206 answer after this many body bytes
  std::optional<int64_t> change;          // serve the file as changed: this byte altered, another ETag
  std::optional<int64_t> hold;            // send a file up to this offset, then hold the connection silent
  int64_t times = -1;                     // requests left to affect; -1: all
};

// Parses "status=500,times=2" / "delay=1500" / "truncate=100" / "oversize=1" /
// "body=TEXT" / "redirect=URL" / "redirect-loop" / "stall" / "endless" /
// "flip=OFFSET" / "trickle=MS" / "ignore-ranges" / "single-range" /
// "cut-range=N" / "change=OFFSET" / "hold=OFFSET" (comma-separated).
common::Result<Fault> ParseFault(std::string_view spec);
common::Result<Fault> FaultFromJson(const common::json::Value& v);

// How many distinct paths are counted one by one; requests of any further
// path are counted under kOtherPaths, until the counters are reset.
inline constexpr size_t kCountedPaths = 1000;
inline constexpr const char* kOtherPaths = "(other paths)";
// The longest counter key: a longer path is counted under its start.
inline constexpr size_t kCounterKeyBytes = 256;

class FaultTable {
 public:
  void Set(const std::string& path, Fault fault);
  void Clear();
  // Counts one request of path and returns the fault that applies to it, if
  // any (using up one of its times).
  std::optional<Fault> Take(const std::string& path);
  // Requests seen per path, keyed by the path as PrintableText shows it
  // (kCounterKeyBytes at most).
  std::map<std::string, int64_t> Counters() const;
  void ResetCounters();

 private:
  mutable std::mutex mu_;
  std::map<std::string, Fault> faults_;
  std::map<std::string, int64_t> counters_;
};

}  // namespace cms
