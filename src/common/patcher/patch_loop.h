#pragma once
// The per-file work of a patch run, shared by the launcher's patch run and
// brightfold-tool sync: for each needed file in manifest order, its download
// address with the cache key, its target in the client folder, the download
// with the retry rule, and the swap into place.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/base/error.h"
#include "common/config/config.h"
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
  // The run's byte count (signed 64-bit, never above the needed total, never
  // smaller than before): before the file's first attempt, as kept bytes are
  // re-read, before each retry, and after every write to the download file.
  // Bytes kept from an earlier attempt or run, or copied from the local
  // file, count as they are written, like those that arrive. When a file
  // starts over from byte 0 the count stays until the new bytes pass it.
  virtual void FileProgress(size_t /*index*/, const PatchFile& /*file*/, int64_t /*done*/) {}
  // Before attempts 2 and 3, ahead of their pause.
  virtual void Retrying(const PatchFile& /*file*/, int /*attempt*/) {}
  virtual void AttemptFailed(const PatchFile& /*file*/, int /*attempt*/, std::string_view /*url*/,
                             const Error& /*error*/) {}
  // What was kept or planned for the file is given up, and the whole file
  // is fetched from byte 0; why says what was wrong. At most once per file.
  virtual void FallBack(const PatchFile& /*file*/, const Error& /*why*/) {}
  // A request for several ranges of file to host (PatchConnections::HostOf)
  // was answered with the whole file, left unread: that host is asked for
  // one range per request for the rest of the run. Once per host and run;
  // why is that answer's error.
  virtual void SingleRanges(const PatchFile& /*file*/, std::string_view /*host*/,
                            const Error& /*why*/) {}
  // Once the file is in place, before FileTransfer, for every file: what
  // it cost (for PatchRunTotals).
  virtual void FileFetched(const PatchFile& /*file*/, const PatchTransfer& /*transfer*/) {}
  // Before FileApplied, for a file that continued kept bytes or used a
  // delta: where its bytes came from.
  virtual void FileTransfer(const PatchFile& /*file*/, const PatchTransfer& /*transfer*/) {}
  // The file is in place; done counts its bytes.
  virtual void FileApplied(size_t /*index*/, const PatchFile& /*file*/, int64_t /*done*/) {}
  // Asked before each file and each attempt and between chunks; true ends
  // the loop with kDownloadStoppedMessage, what arrived kept for the next
  // run.
  virtual bool StopRequested() { return false; }
};

struct PatchLoopInput {
  std::string api_url;         // the configuration's APIURL
  std::string files_base_url;  // Patcher.FilesBaseURL as published
  std::string root;            // the client folder
  std::vector<PatchFile> needed;
  // How many files are fetched at once, 1 to kMaxDownloadConnections
  // (config.h); more than one needs new_client, which makes the client of
  // each connection beyond the first.
  int64_t connections = 1;
  std::function<std::unique_ptr<http::Client>()> new_client = nullptr;
};

// Downloads and puts in place every needed file with client, pausing between
// attempts on clock. A download file kept for the entry by an earlier run
// (partial_download.h) is continued. An entry with a block index whose file
// exists in the client folder is built from the blocks that file already
// holds and ranges of the rest (delta.h); any trouble with the index or the
// ranges means the whole file instead (FallBack), never a failed run. A host
// that answers a request for several ranges with the whole file is asked
// for one range per request for the rest of the run (SingleRanges), those
// requests over the connections of input.connections that no other file
// uses meanwhile (patch_connections.h).
//
// With input.connections above 1 the files after the one being put in place
// are fetched meanwhile into their download files (patch_ahead.h); what the
// observer is told, the failures and the folder left behind are those of
// fetching one file at a time, except that FileProgress counts the bytes of
// the files ahead as they arrive.
//
// Before anything is fetched, the needed files' paths are added to the
// record of working places when there is one (leftover_record.h).
//
// Stops at the first failure with the run's message
// "<context>: <error>" (the error kept as cause), the context one of
// "URL inválida para <path>", "Ruta inválida <path>", "Falló la descarga de
// <path>\nURL: <address>", "No se pudo aplicar <path>". Files put in place
// before a failure keep their new version; the failing file's download file
// stays for the next run, unless its size or digest check failed. A file
// that cannot be replaced because another program holds it (a running game
// that opened it without sharing its removal) stops the loop with "No se
// pudo reemplazar <path>: el archivo está en uso por otro programa (¿el
// juego sigue abierto?). La descarga se conservó." (IsPatchFileInUse, the
// system's error as cause): its verified download stays with its record, so
// the next run swaps it in without fetching it again.
Status RunPatchLoop(http::Client& client, os::Clock& clock, const PatchLoopInput& input,
                    PatchLoopObserver& observer);

// Whether the loop stopped at a file in use, its download kept.
bool IsPatchFileInUse(const Error& e);

// What the files of a run cost on the wire, added up from FileFetched, for
// the run's last line in the launcher's log and in sync's summary.
class PatchRunTotals {
 public:
  void Add(const PatchTransfer& transfer);
  // Body bytes received for the files and their block indexes, every
  // attempt's.
  int64_t transferred() const { return transferred_; }
  // Files fetched whole after all (PatchTransfer::fall_back).
  int64_t fell_back() const;
  // Their reasons with their counts, in PatchFallBack's order:
  // "index 1, whole-answer 2"; empty when none fell back.
  std::string Reasons() const;

 private:
  int64_t transferred_ = 0;
  std::vector<std::pair<PatchFallBack, int64_t>> fell_back_;
};

// The log line of a file's FileTransfer, alike in the launcher and the tool:
// "delta PATH reused=R kept=K transferred=T index=I" for a file built from
// its block index, else "resumed PATH kept=K transferred=T".
std::string PatchTransferLine(const PatchFile& file, const PatchTransfer& transfer);

// The sum of the entries' sizes; fails when it does not fit in 64 bits.
Result<int64_t> PatchBytesTotal(const std::vector<PatchFile>& files);

}  // namespace common
