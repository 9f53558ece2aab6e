#pragma once
// The per-file work of a patch run, shared by the launcher's patch run and
// brightfold-tool sync: for each needed file in manifest order, its download
// address with the cache key, its target in the client folder, the download
// with the retry rule, and the swap into place.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/error.h"
#include "common/net/http.h"
#include "common/os/clock.h"
#include "common/patcher/download.h"
#include "common/patcher/manifest.h"

namespace common {

// What the loop reports, always on the loop's own thread. Every method has
// an empty default so an observer overrides only what it shows.
class PatchLoopObserver {
 public:
  virtual ~PatchLoopObserver() = default;
  // The file's download address is known (before its target is checked).
  virtual void FileAddress(const PatchFile& /*file*/, std::string_view /*url*/) {}
  // The run's byte count (signed 64-bit, never above the needed total):
  // before the file's first attempt, before each retry (set back to the
  // file's start), and after every chunk written.
  virtual void FileProgress(size_t /*index*/, const PatchFile& /*file*/, int64_t /*done*/) {}
  // Before attempts 2 and 3, ahead of their pause.
  virtual void Retrying(const PatchFile& /*file*/, int /*attempt*/) {}
  virtual void AttemptFailed(const PatchFile& /*file*/, int /*attempt*/, std::string_view /*url*/,
                             const Error& /*error*/) {}
  // The file is in place; done counts its bytes.
  virtual void FileApplied(size_t /*index*/, const PatchFile& /*file*/, int64_t /*done*/) {}
  // Asked before each file and each attempt and between chunks; true ends
  // the loop with kDownloadStoppedMessage, the download file deleted.
  virtual bool StopRequested() { return false; }
};

struct PatchLoopInput {
  std::string api_url;         // the configuration's APIURL
  std::string files_base_url;  // Patcher.FilesBaseURL as published
  std::string root;            // the client folder
  std::vector<PatchFile> needed;
};

// Downloads and puts in place every needed file with client, pausing between
// attempts on clock. Stops at the first failure with the run's message
// "<context>: <error>" (the error kept as cause), the context one of
// "URL inválida para <path>", "Ruta inválida <path>", "Falló la descarga de
// <path>\nURL: <address>", "No se pudo aplicar <path>". Files put in place
// before a failure keep their new version; no download file is left behind.
Status RunPatchLoop(http::Client& client, os::Clock& clock, const PatchLoopInput& input,
                    PatchLoopObserver& observer);

// The sum of the entries' sizes; fails when it does not fit in 64 bits.
Result<int64_t> PatchBytesTotal(const std::vector<PatchFile>& files);

}  // namespace common
