#include "common/os/hashing_writer.h"

#include <algorithm>
#include <cstring>

#include "common/os/file_info.h"
#include "common/os/path.h"

namespace common::os {

HashingWriter::HashingWriter(std::string path, size_t buffer_size,
                             std::function<void(int64_t)> progress)
    : path_(std::move(path)), buffer_size_(buffer_size), progress_(std::move(progress)) {
  if (buffer_size_ > 0) buffer_ = std::make_unique<char[]>(buffer_size_);
}

Status HashingWriter::Open() {
  if (auto st = MakeDirs(DirName(path_)); !st) return st;
  auto f = File::Create(path_);
  if (!f) return Fail(f.error());
  file_.emplace(std::move(*f));
  return {};
}

Status HashingWriter::Add(std::string_view piece) {
  bytes_ += static_cast<int64_t>(piece.size());
  if (buffer_size_ == 0) return Write(piece);
  while (!piece.empty()) {
    size_t n = std::min(piece.size(), buffer_size_ - used_);
    std::memcpy(buffer_.get() + used_, piece.data(), n);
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

Status HashingWriter::Write(std::string_view data) {
  if (auto st = file_->Write(data); !st) return st;
  hash_.Update(data);
  if (progress_) progress_(static_cast<int64_t>(data.size()));
  return {};
}

Status HashingWriter::Flush() {
  if (used_ == 0) return {};
  std::string_view data(buffer_.get(), used_);
  used_ = 0;
  return Write(data);
}

}  // namespace common::os
