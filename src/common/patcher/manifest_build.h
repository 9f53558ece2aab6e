#pragma once
// Building a patch manifest from a client folder: what operators publish and
// what the stand-in CMS serves, made by the launcher's own rules so that the
// launcher accepts every manifest built here.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/error.h"
#include "common/patcher/manifest.h"

namespace common {

struct BuiltPatchManifest {
  PatchManifest manifest;            // schema 1, validated, entries sorted by path
  std::vector<std::string> skipped;  // protected or unsafe paths left out, sorted
};

// A manifest of every regular file below dir: paths relative to dir with "/"
// separators, sizes, lower-case SHA-256 digests computed on hash_threads
// threads (0: one per processor). Links and other special files are not
// followed. Paths the launcher would refuse to write (IsProtectedPatchPath)
// are left out and listed in skipped. Fails with the system's error when the
// folder cannot be read, and with ValidatePatchManifest's error when the
// result would not be a valid manifest (a blank version; names that differ
// only in letter case, which Windows cannot hold side by side).
Result<BuiltPatchManifest> BuildPatchManifest(std::string_view dir, std::string_view version,
                                              std::string_view generated_at,
                                              size_t hash_threads = 0);

}  // namespace common
