#pragma once
// The download of a client file into its download file beside the target,
// continued where an earlier attempt or run stopped, built from the local
// file's blocks where a plan says so, with size and SHA-256 checked as the
// bytes go in; and the retry rule of a patch run.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/error.h"
#include "common/net/http.h"
#include "common/patcher/build_plan.h"
#include "common/patcher/manifest.h"
#include "common/patcher/partial_download.h"
#include "common/patcher/paths.h"

namespace common {

// Called after each write to the download file with the bytes it now holds
// (see PartialDownload).
using PatchChunkProgress = std::function<void(int64_t bytes)>;

// How many ranges one request asks for at most; the rest go in further
// requests on the same connection.
inline constexpr size_t kMaxRangesPerRequest = 32;

class PatchConnections;

// Why a file was fetched whole after all, told once per file
// (PatchLoopObserver::FallBack), for a run's totals.
enum class PatchFallBack {
  kNone,
  kIndex,          // its block index could not be fetched or used
  kLocal,          // the local file gave no block (or could not be read)
  kWholeAnswer,    // a range request was answered with the whole file
  kRangesRefused,  // the answers to range requests could not be used
  kDigest,         // built from kept or local bytes, it failed its check
};
// The reason's name in summaries: "index", "local", "whole-answer",
// "ranges-refused", "digest" ("" for kNone).
std::string_view PatchFallBackName(PatchFallBack why);

// Bytes of one file by where they came from.
struct PatchTransfer {
  // Already in the download file when the attempt that completed it began
  // (kept by an earlier attempt or run).
  int64_t kept = 0;
  // Copied from the local file by the attempt that completed the file.
  int64_t reused = 0;
  // Body bytes received from the server for the file in this run, every
  // attempt's (a multipart answer's framing included).
  int64_t transferred = 0;
  // The server answered a range request with the whole file.
  bool whole_answer = false;
  // The file was planned from its block index, of this many bytes.
  bool delta = false;
  int64_t index = 0;
  // What was kept or planned was given up for the whole file, and why.
  PatchFallBack fall_back = PatchFallBack::kNone;
};

// How the attempts at a run's files ask hosts for ranges: the run's record
// of hosts and connections (null: each attempt learns on its own, and uses
// its client alone), and what to call when an attempt finds that a host
// answers several ranges with the whole file (the first in the run to find
// it), with the host (PatchConnections::HostOf) and the answer's error.
struct PatchRangeHosts {
  PatchConnections* connections = nullptr;
  std::function<void(std::string_view host, const Error& why)> on_single_ranges;
};

// GETs address with client (a default client without time-out when null)
// into a fresh download file for file beside target. The byte count is
// checked against file.Size as each piece arrives, before anything of it is
// written, and the SHA-256 is computed on the way, so the file is never read
// back. On success target's download file holds exactly the expected bytes.
// Errors: the HTTP client's unchanged; "HTTP %d en %s" (status, address
// after redirects; nothing written); the system's errors for the folder, the
// file, writing and closing; "descarga mayor al tamaño del manifest";
// "tamaño inválido: %d != %d" (received, expected); "SHA-256 inválido". A
// failed download leaves what arrived for the next attempt
// (partial_download.h), except after a failed size or digest check, which
// removes it. When stop is given and answers true before a piece is kept,
// the download ends with kDownloadStoppedMessage.
Status DownloadPatchFile(http::Client* client, std::string_view address, std::string_view target,
                         const PatchChunkProgress& progress, const PatchFile& file,
                         const std::function<bool()>& stop = nullptr);

inline constexpr std::string_view kDownloadStoppedMessage = "actualización detenida";

// The error of a download or loop ended by a stop request: kDownloadStoppedMessage,
// told apart from other errors by its code, not its text.
Error DownloadStoppedError();
bool IsDownloadStopped(const Error& e);

// One attempt's end: the error, and whether it shows that the bytes reused
// (kept or local) or the ranges cannot be trusted, so the file must be
// fetched whole from byte 0 instead.
struct AttemptFailure {
  Error error;
  bool fall_back = false;
};

// One attempt at completing download: the bytes after those it holds,
// from plan (null: everything from the server) — ranges in requests of at
// most kMaxRangesPerRequest, with If-Range when the download has a
// validator — or, from byte 0 without a plan, one plain GET. A host that
// answers a request for several ranges with the whole file (FetchRanges:
// that body left unread), or that hosts.connections already knows for it,
// is asked for one range per request (single_ranges.h: close ranges
// joined, over the run's free connections). A 200 answer to a request for
// one range restarts the file from byte 0 with that answer. Counts the
// bytes into transfer. Ends with download.Finish()'s checks.
std::expected<void, AttemptFailure> FetchPatchFileOnce(
    http::Client& client, std::string_view address, PartialDownload& download,
    const BuildPlan* plan, const std::function<bool()>& stop, PatchTransfer& transfer,
    const PatchRangeHosts& hosts = {});

// The retry rule of a patch run: up to kPatchDownloadAttempts attempts, with
// a pause of (attempt - 1) x kPatchRetryPause before the second and third.
// Each attempt continues what the earlier ones kept. An attempt that shows
// the reused bytes or the ranges cannot be trusted (AttemptFailure::fall_back)
// makes the file start again from byte 0 without a plan, once, with a fresh
// count of attempts. After an attempt whose bytes were not the entry's
// (IsContentMismatch: a server or a cache serving another version of the
// file), the pause is kPatchMismatchPause, doubled for each such attempt of
// the file before it, at most kPatchMismatchPauseMax: asking again at once
// would only be answered with the same copy.
inline constexpr int kPatchDownloadAttempts = 3;
inline constexpr std::chrono::milliseconds kPatchRetryPause{750};
inline constexpr std::chrono::milliseconds kPatchMismatchPause{2000};
inline constexpr std::chrono::milliseconds kPatchMismatchPauseMax{8000};

// The pause before attempt (2 or more) when the one before it failed with
// error, mismatches being the attempts of the file so far whose bytes were
// not the entry's.
std::chrono::milliseconds PatchRetryPause(int attempt, const Error& error, int mismatches);

struct PatchRetryHooks {
  // Before each attempt (1-based), before any pause. From the second
  // attempt on, the caller logs the retry.
  std::function<void(int attempt)> on_attempt;
  // After a failed attempt, with its error.
  std::function<void(int attempt, const Error& error)> on_failure;
  // When the plan or the kept bytes are given up for a download of the
  // whole file, with the reason.
  std::function<void(const Error& why)> on_fall_back;
  // Waits; std::this_thread::sleep_for when null.
  std::function<void(std::chrono::milliseconds)> sleep;
  // Asked before each attempt and between chunks; true ends the retries
  // with kDownloadStoppedMessage, keeping what arrived for the next run.
  std::function<bool()> stop;
  // Given to every attempt (FetchPatchFileOnce).
  PatchRangeHosts hosts;
};

// FetchPatchFileOnce with the retry rule. On success the download file
// holds the file. When every attempt failed, the last attempt's error is
// returned; what arrived stays for the next run unless a size or digest
// check failed.
Status FetchPatchFile(http::Client& client, std::string_view address, PartialDownload& download,
                      const BuildPlan* plan, const PatchRetryHooks& hooks, PatchTransfer& transfer);

}  // namespace common
