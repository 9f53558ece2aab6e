#pragma once
// The block indexes brightfold-tool writes beside the large files of a
// client folder (manifest --block-index, publish --block-index), and their
// keys in the manifest.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "args.h"
#include "common/base/error.h"
#include "common/patcher/manifest.h"

namespace tool {

struct BlockIndexOptions {
  int64_t block_size = 0;     // 0: the default (common::kDefaultIndexBlockSize)
  int64_t min_file_size = 0;  // files smaller than this get no index
};

// The default smallest file with an index: smaller files cost little to
// fetch whole, and each index is one more request.
inline constexpr int64_t kDefaultBlockIndexMinSize = 1 << 20;

// The options of manifest and publish: --block-index, --block-size,
// --block-index-min; nullopt without --block-index.
common::Result<std::optional<BlockIndexOptions>> BlockIndexOptionsFrom(const Args& args);

struct WrittenIndexes {
  std::vector<std::string> written;  // manifest paths of the files indexed
  std::vector<std::string> removed;  // stale index files removed (relative)
};

// Writes FILE.brightfold.idx beside each manifest file of at least
// min_file_size bytes below dir, names it in the file's entry, and removes
// the index of every other manifest file (an index of an earlier, larger
// version would be stale). stale_indexes are index files found below dir
// (relative, "/" separators) whose file the manifest no longer lists; they
// are removed too. Fails when a file changed since the manifest was made.
common::Result<WrittenIndexes> WriteBlockIndexes(const std::string& dir,
                                                 common::PatchManifest& manifest,
                                                 const BlockIndexOptions& options,
                                                 const std::vector<std::string>& stale_indexes);

}  // namespace tool
