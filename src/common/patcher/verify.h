#pragma once
// Verification of the installed client against a validated manifest.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "common/base/error.h"
#include "common/patcher/manifest.h"
#include "common/patcher/verify_cache.h"

namespace common {

// Called after each examined entry with the number of entries examined so far
// and the number of entries in the manifest.
using PatchVerifyProgress = std::function<void(int64_t done, int64_t total)>;

// The manifest entries that need a download, in manifest order: missing
// files (also in a missing folder), folders standing where a file belongs,
// files of another size, and files of the same size with another SHA-256.
// Reads the disk only.
//
// Fails at the first entry, in manifest order, that names a protected path
// ("manifest intenta actualizar archivo protegido: %s", judged on the path as
// written, on the path the file system will use, and on the long names of
// what exists on disk), whose target cannot be formed (PatchTargetPath's
// error), that reaches through a link, names a special file or is written
// with a short alias (PatchTargetDiskCheck's errors), or whose information or
// content cannot be read (the system's error). Only regular files are read. Entries after a failure are not reported and the
// progress callback (optional) is not called for the failing entry.
//
// Digests of files are computed on hash_threads threads (0: one per
// processor) a bounded distance ahead of the entry being reported; results,
// errors and callbacks are exactly those of examining one entry at a time.
//
// With a cache, a file of the manifest's size whose stamp the cache trusts
// is judged by its recorded digest without being read; every digest
// computed is recorded in it with the stamp taken before the file was read.
Result<std::vector<PatchFile>> PatchFilesNeeded(std::string_view root,
                                                const PatchVerifyProgress& progress,
                                                const PatchManifest& manifest,
                                                size_t hash_threads = 0,
                                                VerifyCache* cache = nullptr);

}  // namespace common
