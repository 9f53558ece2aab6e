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
// (IsProtectedPatchPath) are passed over. Fails at the first leftover of an
// entry it cannot clear, naming it.
//
// The same for the places no entry owns (a file an earlier manifest named)
// that the record of working places lists (leftover_record.h), or, without a
// record that can be read, that a walk of the whole folder finds: their
// backups are put back or removed alike, their download files and records
// always removed; what lies beside the launcher's own files, or is the
// temporary file of an atomic write of one, is left alone. A failure there
// is noted ("left in place: ...") and ends nothing. The record is then
// rewritten with the places still holding something of the patch's; not
// being able to write it is noted too.
//
// A folder at a working file's name (what a manifest that used the name as
// a folder left) is removed when empty ("removed empty folder ...") and
// otherwise left as it is ("left folder ... in place (not empty)"), without
// failing: the download of that entry then fails, naming it.
Result<std::vector<PatchLeftover>> ClearPatchLeftovers(std::string_view root,
                                                       const PatchManifest& manifest);

}  // namespace common
