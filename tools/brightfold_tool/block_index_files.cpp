/*
 * Reads the --block-index options into BlockIndexOptions and writes block indexes for a manifest's
 * files. WriteBlockIndexes walks the manifest entries. For each file large enough, it builds an
 * index, writes it atomically beside the file and records the index's size and SHA-256 in the
 * entry. For a smaller file, it clears the entry's reference and deletes any index left beside it.
 * It then deletes the stale indexes it was given. The manifest is changed in place, so the caller
 * writes it out afterwards; a failure returns at once and leaves earlier entries and files already
 * changed.
 */
#include "block_index_files.h"

#include <algorithm>
#include <utility>

#include "common/base/format.h"
#include "common/base/sha256.h"
#include "common/os/file.h"
#include "common/patcher/block_index.h"
#include "common/patcher/block_index_build.h"
#include "common/patcher/paths.h"

namespace tool {

common::Result<std::optional<BlockIndexOptions>> BlockIndexOptionsFrom(const Args& args) {
  if (!args.Has("block-index")) {
    // The size options on their own are reported rather than ignored, since without --block-index
    // no index would be written.
    if (args.Get("block-size") || args.Get("block-index-min")) {
      return common::Fail(common::Error("--block-size and --block-index-min need --block-index"));
    }
    // An empty optional is a success that means no indexing.
    return std::optional<BlockIndexOptions>();
  }
  BlockIndexOptions options{common::kDefaultIndexBlockSize, kDefaultBlockIndexMinSize};
  // Each pair holds a pointer to its field, so one loop parses both options the same way.
  for (auto [name, field] : {std::pair{"block-size", &options.block_size},
                             std::pair{"block-index-min", &options.min_file_size}}) {
    auto text = args.Get(name);
    if (!text) continue;
    auto n = ParseByteCount(*text);
    // The option's name prefixes the parse error, e.g. "--block-size: ...".
    if (!n) return common::Fail(common::Errorf("--%s: %v", name, n.error()));
    *field = *n;
  }
  // The range is checked after parsing, so the default passes through it too; min_file_size has no
  // range check.
  if (options.block_size < common::kMinIndexBlockSize ||
      options.block_size > common::kMaxIndexBlockSize) {
    return common::Fail(common::Errorf("--block-size must be from %d to %d",
                                       common::kMinIndexBlockSize, common::kMaxIndexBlockSize));
  }
  return std::optional<BlockIndexOptions>(options);
}

common::Result<WrittenIndexes> WriteBlockIndexes(const std::string& dir,
                                                 common::PatchManifest& manifest,
                                                 const BlockIndexOptions& options,
                                                 const std::vector<std::string>& stale_indexes) {
  // A caller that builds the options itself may leave block_size at 0, which picks the default.
  const int64_t block_size =
      options.block_size > 0 ? options.block_size : common::kDefaultIndexBlockSize;
  WrittenIndexes out;
  for (common::PatchFile& f : manifest.Files) {
    auto path = common::PatchTargetPath(dir, f.Path);
    if (!path) return common::Fail(path.error());
    const std::string index_path = *path + std::string(common::kBlockIndexSuffix);
    // The max with 1 keeps empty files from getting an index even when min_file_size is 0.
    if (f.Size < std::max<int64_t>(options.min_file_size, 1)) {
      f.BlockIndex.reset();
      if (common::os::Exists(index_path)) {
        if (auto st = common::os::Remove(index_path); !st) return common::Fail(st.error());
        out.removed.push_back(f.Path + std::string(common::kBlockIndexSuffix));
      }
      continue;
    }
    auto index = common::BuildBlockIndex(*path, block_size);
    if (!index) return common::Fail(index.error());
    // The index is built from the file as it is now. Its size and SHA-256, in lower-case hex, must
    // match the entry, or the index would describe other bytes than the manifest names.
    if (index->file_size != f.Size ||
        common::HexLower(index->file_sha256.data(), index->file_sha256.size()) != f.SHA256) {
      return common::Fail(common::Errorf("%s changed while it was read", f.Path));
    }
    const std::string encoded = common::EncodeBlockIndex(*index);
    if (auto st = common::os::WriteFileAtomic(index_path, encoded); !st) {
      return common::Fail(st.error());
    }
    // The reference records the encoded index's own length and hash, not the file's.
    f.BlockIndex = common::PatchBlockIndexRef{static_cast<int64_t>(encoded.size()),
                                              common::Sha256Hex(encoded)};
    out.written.push_back(f.Path);
  }
  for (const std::string& rel : stale_indexes) {
    auto path = common::PatchTargetPath(dir, rel);
    // A stale path that PatchTargetPath refuses is skipped; a refused manifest path instead fails
    // the whole call.
    if (!path) continue;
    if (auto st = common::os::Remove(*path); !st) return common::Fail(st.error());
    out.removed.push_back(rel);
  }
  return out;
}

}  // namespace tool
