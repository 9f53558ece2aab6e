#pragma once
// What a stopped run (a killed launcher, a power cut) leaves beside the
// client's files: downloads not yet swapped in, and the backup of a file
// whose replacement did not finish. A run clears them before it verifies.

#include <string>
#include <string_view>
#include <vector>

#include "common/base/error.h"
#include "common/patcher/manifest.h"

namespace common {

struct PatchLeftover {
  std::string path;    // the manifest entry's path
  std::string action;  // what was done, for the run's log
};

// For each manifest entry: a ".brightfold.bak" whose file is missing is moved
// back into place (the run stopped between its two renames, so the backup is
// the only copy); any other backup is removed. A download file
// (".brightfold.tmp") whose record (".brightfold.part") names this entry's
// size and digest is kept for the run to continue; any other download file
// or record is removed. Entries the patcher must not write
// (IsProtectedPatchPath) are passed over. Fails at the first leftover it
// cannot clear, naming it.
Result<std::vector<PatchLeftover>> ClearPatchLeftovers(std::string_view root,
                                                       const PatchManifest& manifest);

}  // namespace common
