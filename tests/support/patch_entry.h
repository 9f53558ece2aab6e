#pragma once
// The manifest entry that describes content at path.

#include <cstdint>
#include <string>

#include "common/base/sha256.h"
#include "common/patcher/manifest.h"

namespace testing_support {

inline common::PatchFile PatchEntry(const std::string& path, const std::string& content) {
  return common::PatchFile{path, static_cast<int64_t>(content.size()), common::Sha256Hex(content)};
}

}  // namespace testing_support
