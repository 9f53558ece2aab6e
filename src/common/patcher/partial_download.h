#pragma once
// The download file of one manifest entry (<target>.brightfold.tmp) and the
// record beside it (<target>.brightfold.part) naming the entry's size and
// digest and the validator of the server's answer, so that a later attempt,
// or a later run of the same manifest, continues the file where it stopped
// instead of starting over.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/base/error.h"
#include "common/os/hashing_writer.h"
#include "common/patcher/manifest.h"

namespace common {

// Size of the one buffer a download writes through.
inline constexpr size_t kPatchDownloadBufferSize = 256 * 1024;

// What the record beside a kept download file says.
struct PartialRecord {
  int64_t Size = 0;
  std::string SHA256;
  std::string Validator;  // the server's ETag or Last-Modified; may be empty
};

// The record as stored: one JSON object.
std::string EncodePartialRecord(const PartialRecord& record);
Result<PartialRecord> DecodePartialRecord(std::string_view text);

// Whether a download file of kept bytes with this record may be continued
// for entry: the record names the entry's size and digest, and the file
// holds something and is not longer than the entry.
bool PartialBelongsTo(const PartialRecord& record, const PatchFile& entry, int64_t kept);

class PartialDownload {
 public:
  // target is the entry's file in the client folder; progress is told, after
  // each write to the download file (and as kept bytes are re-read), how
  // many bytes the file now holds. The count falls back to 0 only when the
  // file starts over.
  PartialDownload(std::string target, PatchFile entry, std::function<void(int64_t)> progress);
  PartialDownload(const PartialDownload&) = delete;
  PartialDownload& operator=(const PartialDownload&) = delete;

  const std::string& path() const { return tmp_; }
  const std::string& record_path() const { return record_; }
  const PatchFile& entry() const { return entry_; }

  // Takes over what an earlier run left for this entry (PartialBelongsTo),
  // re-reading it through the digest; removes anything else there. Returns
  // the bytes kept.
  Result<int64_t> Adopt();

  // Bytes of the entry in the download file (those of the current attempt
  // included).
  int64_t bytes() const { return bytes_; }
  const std::string& validator() const { return validator_; }

  // Before the first byte of an attempt: creates the file and its record
  // when nothing is kept, or reopens the file after its kept bytes.
  // Creating makes the file's folder first, and removes an empty folder at
  // either name; a folder with something in it fails the attempt with
  // os::RemoveFolderInTheWay's error, naming it.
  Status Open();
  // Records the validator of the server's answer (the record is rewritten
  // only when it changes).
  Status SetValidator(std::string_view validator);
  // Empties the file for an answer that starts again at byte 0.
  Status Restart();
  // Appends bytes: "descarga mayor al tamaño del manifest" when they would
  // pass the entry's size (then nothing of them is written).
  Status Add(std::string_view bytes);
  // Ends an attempt that failed: what arrived stays on disk for the next
  // one, unless the server sent more than the entry's size (which puts the
  // whole answer in doubt) or a write failed (a full disk: the file's end
  // is unknown, and its space is better given back); then the file goes.
  // After Finish, for a file that will not be swapped in now: the record is
  // written again, so a later run takes the whole file over.
  void Keep();
  // Checks the whole file: "tamaño inválido: %d != %d" (bytes, expected) or
  // "SHA-256 inválido" (both IsContentMismatch). On success the file is
  // closed, ready for the swap, and the record removed; on failure both are
  // removed.
  Status Finish();
  // Removes the file and its record (a finished file too).
  void Discard();

 private:
  Status WriteRecord();
  void NewWriter();

  std::string tmp_;
  std::string record_;
  PatchFile entry_;
  std::function<void(int64_t)> progress_;
  std::optional<os::HashingWriter> writer_;
  int64_t bytes_ = 0;
  int64_t written_ = 0;  // bytes on disk, for progress
  bool open_ = false;
  bool exists_ = false;   // the file and its record are on disk
  bool spoiled_ = false;  // bytes beyond the entry's size arrived, or a write failed
  bool finished_ = false;  // Finish succeeded: the file alone, without a record
  std::string validator_;
};

// Whether e is Finish's refusal of bytes that are not the entry's (another
// size or digest): what a server, or a cache in front of it, serving
// another version's file gives. Told apart by its code, not its text.
bool IsContentMismatch(const Error& e);

}  // namespace common
