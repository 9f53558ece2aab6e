#include "common/os/file_sha256.h"

#include <memory>

#include "common/base/sha256.h"
#include "common/os/file.h"

namespace common::os {

Result<FileDigest> DigestFile(std::string_view path, const std::atomic<bool>* stop) {
  auto file = File::OpenRead(path);
  if (!file) return Fail(file.error());
  // Small enough to stay in the processor's cache between the read and the
  // digest, large enough that system calls cost nothing next to hashing.
  constexpr size_t kBufferSize = 256 * 1024;
  auto buf = std::make_unique<char[]>(kBufferSize);
  Sha256 hash;
  FileDigest out;
  for (;;) {
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) return Fail(Error("cancelled"));
    auto n = file->Read(buf.get(), kBufferSize);
    if (!n) return Fail(n.error());
    if (*n == 0) break;
    hash.Update(std::string_view(buf.get(), *n));
    out.Size += static_cast<int64_t>(*n);
  }
  out.SHA256 = hash.FinishHex();
  return out;
}

}  // namespace common::os

namespace common {

Result<std::string> FileSHA256(std::string_view path) {
  auto digest = os::DigestFile(path);
  if (!digest) return Fail(digest.error());
  return std::move(digest->SHA256);
}

}  // namespace common
