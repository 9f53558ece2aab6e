/*
 * Writes a file while computing its SHA-256 digest, in one of two modes chosen at construction. In
 * the direct mode each piece is written and hashed at once through Sha256. In the buffered mode
 * pieces collect in a DigestThread buffer, which Flush writes and then hands over for hashing.
 * Open, Reopen or Restart must set up file_ before Add is used, and Finish and then DigestHex end
 * the writer. used_ counts the bytes waiting in the current buffer; bytes_ counts every byte
 * passed to Add or kept by Reopen.
 */
#include "common/os/hashing_writer.h"

#include <algorithm>
#include <cstring>

#include "common/os/file_info.h"
#include "common/os/path.h"

namespace common::os {
namespace {

// Enough for the writing and the hashing to take turns without waiting on
// each other's pace for a moment.
constexpr size_t kDigestBuffers = 4;

}  // namespace

HashingWriter::HashingWriter(std::string path, size_t buffer_size,
                             std::function<void(int64_t)> progress)
    : path_(std::move(path)), buffer_size_(buffer_size), progress_(std::move(progress)) {
  // A nonzero size picks the buffered mode; hash_ then stays null and every digest call goes to
  // digest_.
  if (buffer_size_ > 0) {
    digest_ = std::make_unique<DigestThread>(buffer_size_, kDigestBuffers);
  } else {
    hash_ = std::make_unique<Sha256>();
  }
}

Status HashingWriter::Open() {
  if (auto st = MakeDirs(DirName(path_)); !st) return st;
  auto f = File::Create(path_);
  if (!f) return Fail(f.error());
  file_.emplace(std::move(*f));
  return {};
}

Status HashingWriter::Reopen(int64_t keep, bool rehash) {
  // The open file is dropped before truncating, and any bytes still pending in the buffer are
  // forgotten rather than written.
  file_.reset();
  used_ = 0;
  if (auto st = TruncateFile(path_, static_cast<uint64_t>(keep)); !st) return st;
  if (rehash) {
    Reset();
    auto in = File::OpenRead(path_);
    if (!in) return Fail(in.error());
    // Reading back uses at least 64 KiB per read. For example, with buffer_size 4096 each read is
    // 65536 bytes, so a keep of 100000 takes two reads: 65536 and then 34464.
    std::string chunk(std::max<size_t>(buffer_size_, 64 * 1024), '\0');
    for (int64_t left = keep; left > 0;) {
      size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(chunk.size())));
      if (auto st = in->ReadFullAt(static_cast<uint64_t>(keep - left), chunk.data(), n); !st) return st;
      Hash(std::string_view(chunk.data(), n));
      if (progress_) progress_(static_cast<int64_t>(n));
      left -= static_cast<int64_t>(n);
    }
  }
  auto f = File::OpenAppend(path_);
  if (!f) return Fail(f.error());
  file_.emplace(std::move(*f));
  bytes_ = keep;
  return {};
}

Status HashingWriter::Restart() {
  used_ = 0;
  bytes_ = 0;
  Reset();
  if (file_) (void)file_->Close();
  file_.reset();
  auto f = File::Create(path_);
  if (!f) return Fail(f.error());
  file_.emplace(std::move(*f));
  return {};
}

Status HashingWriter::Add(std::string_view piece) {
  bytes_ += static_cast<int64_t>(piece.size());
  if (buffer_size_ == 0) return Write(piece);
  while (!piece.empty()) {
    // Copies only what fits. With a 10-byte buffer already holding 7 and a 5-byte piece, 3 bytes
    // go in and the full buffer is flushed; the remaining 2 start the next buffer.
    size_t n = std::min(piece.size(), buffer_size_ - used_);
    std::memcpy(digest_->Buffer() + used_, piece.data(), n);
    used_ += n;
    piece.remove_prefix(n);
    if (used_ == buffer_size_) {
      if (auto st = Flush(); !st) return st;
    }
  }
  return {};
}

Status HashingWriter::Finish(bool sync) {
  if (auto st = Flush(); !st) return st;
  if (sync) {
    if (auto st = file_->Sync(); !st) return st;
  }
  return file_->Close();
}

void HashingWriter::Discard() {
  if (!file_) return;
  (void)file_->Close();
  (void)Remove(path_);
}

std::string HashingWriter::DigestHex() {
  return digest_ ? digest_->FinishHex() : hash_->FinishHex();
}

void HashingWriter::Reset() {
  if (digest_) {
    digest_->Reset();
  } else {
    hash_ = std::make_unique<Sha256>();
  }
}

void HashingWriter::Hash(std::string_view data) {
  if (digest_) {
    digest_->UpdateHere(data);
  } else {
    hash_->Update(data);
  }
}

Status HashingWriter::Write(std::string_view data) {
  if (auto st = file_->Write(data); !st) return st;
  Hash(data);
  if (progress_) progress_(static_cast<int64_t>(data.size()));
  return {};
}

Status HashingWriter::Flush() {
  if (used_ == 0) return {};
  std::string_view data(digest_->Buffer(), used_);
  used_ = 0;
  if (auto st = file_->Write(data); !st) return st;
  // A file that never filled a buffer is hashed here; a larger one on the
  // digest's thread while the next buffer fills.
  if (data.size() < buffer_size_) {
    digest_->UpdateHere(data);
  } else {
    digest_->Submit(data.size());
  }
  if (progress_) progress_(static_cast<int64_t>(data.size()));
  return {};
}

}  // namespace common::os
