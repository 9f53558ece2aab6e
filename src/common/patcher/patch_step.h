#pragma once
// The two halves of one needed file's work in a patch run, shared by the
// loop that fetches one file at a time and the one that fetches ahead
// (patch_ahead.h): fetching the file into its download file, on any thread,
// and putting it in place, on the loop's thread in manifest order.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/base/error.h"
#include "common/net/http.h"
#include "common/os/clock.h"
#include "common/patcher/download.h"
#include "common/patcher/partial_download.h"
#include "common/patcher/patch_connections.h"
#include "common/patcher/patch_loop.h"

namespace common {

// What fetching one file leaves for putting it in place.
struct FetchedPatchFile {
  std::string url;
  std::string target;
  // Null when the fetch failed before its download file was named.
  std::unique_ptr<PartialDownload> download;
  PatchTransfer transfer;
  // An earlier run had kept bytes of this entry: what is there is not only
  // this run's.
  bool kept_before = false;
};

// Fetches input.needed[k] with client into its download file: the address
// (FileAddress), the target, the kept bytes, the delta plan and the retry
// rule, telling observer what RunPatchLoop tells; connections is the run's
// (what it knows of the hosts, the connections it may lend). progress(bytes) is told
// how many bytes the download file holds after each write, and 0 where the
// run's count is to be shown again (before the first attempt, after each
// Retrying). Fails with the run's message for the file ("URL inválida para
// ...", "Ruta inválida ...", "Falló la descarga de ...") or a stop
// request's.
Status FetchNeededFile(http::Client& client, os::Clock& clock, const PatchLoopInput& input,
                       PatchConnections& connections, size_t k, PatchLoopObserver& observer,
                       const std::function<void(int64_t)>& progress, FetchedPatchFile& out);

// Swaps fetched's download into place, then FileFetched, FileTransfer (for
// a file that continued kept bytes or used a delta) and FileApplied(k, file,
// done). Fails with "No se pudo aplicar <path>: ...", the download file and
// its record removed; or, when the target is in use by another program
// (os::IsInUse), with the error IsPatchFileInUse tells, the verified
// download kept with its record for the next attempt.
Status PutNeededFileInPlace(size_t k, const PatchFile& file, FetchedPatchFile& fetched,
                            int64_t done, PatchLoopObserver& observer);

}  // namespace common
