#pragma once
// The streamed SHA-256 of a file: the one loop that hashes files for the
// verification, the manifest generators and the launcher update.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/base/error.h"

namespace common::os {

struct FileDigest {
  std::string SHA256;  // 64 lower-case hexadecimal digits
  int64_t Size = 0;    // bytes hashed
};

// Hashes the file's content through one fixed buffer, so memory stays flat
// whatever the size. When stop is given and becomes true, the loop ends
// between two reads with the error "cancelled".
Result<FileDigest> DigestFile(std::string_view path, const std::atomic<bool>* stop = nullptr);

}  // namespace common::os

namespace common {

// The SHA-256 of a file's content as 64 lower-case hexadecimal digits.
Result<std::string> FileSHA256(std::string_view path);

}  // namespace common
