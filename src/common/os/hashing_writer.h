#pragma once
// A file being written while its SHA-256 is computed on the way, so a
// download is never read back to be checked. Used by the patch download and
// the launcher download. A buffered writer hashes on a thread of its own
// (digest_thread.h) while the caller goes on receiving and writing.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/base/error.h"
#include "common/base/sha256.h"
#include "common/os/digest_thread.h"
#include "common/os/file.h"

namespace common::os {

class HashingWriter {
 public:
  // buffer_size 0 writes every piece through at once; otherwise pieces
  // collect in a buffer of that size, written whenever it is full and then
  // hashed beside the next ones (four such buffers in all).
  // progress, when set, is called after each write with its byte count.
  HashingWriter(std::string path, size_t buffer_size, std::function<void(int64_t)> progress);
  HashingWriter(const HashingWriter&) = delete;
  HashingWriter& operator=(const HashingWriter&) = delete;

  // Creates the file's folder and then the file (truncating an old one).
  Status Open();
  bool is_open() const { return file_.has_value(); }

  // Continues an existing file after its first keep bytes, cutting off what
  // follows them; later pieces are appended. With rehash the kept bytes are
  // read back through a fresh digest (progress is told of them as they are
  // read); without it the digest goes on from this writer's own earlier
  // pieces, which must number keep. Call it on a closed writer.
  Status Reopen(int64_t keep, bool rehash);
  // Empties the file and starts a fresh digest; the file stays open.
  Status Restart();

  Status Add(std::string_view piece);
  // Bytes given to Add so far.
  int64_t bytes() const { return bytes_; }

  // Writes what is buffered, flushes to stable storage when sync is set, and
  // closes the file. The digest covers everything written; Reopen may still
  // continue it.
  Status Finish(bool sync);
  // The digest of everything written; the writer is then spent.
  std::string DigestHex();

  // Closes and deletes the file, whatever state it is in.
  void Discard();

 private:
  Status Write(std::string_view data);
  Status Flush();
  void Hash(std::string_view data);  // after everything given before
  void Reset();                      // a fresh digest

  std::string path_;
  size_t buffer_size_;
  std::function<void(int64_t)> progress_;
  size_t used_ = 0;
  int64_t bytes_ = 0;
  std::optional<File> file_;
  std::unique_ptr<Sha256> hash_;        // unbuffered: the digest, on this thread
  std::unique_ptr<DigestThread> digest_;  // buffered: the buffers and their digest
};

}  // namespace common::os
