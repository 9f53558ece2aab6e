#pragma once
// Where the patch's working files may lie (download files, their records,
// backups: paths.h), kept in the client folder, so that a start clears
// those of files no manifest names any more without walking the whole
// client. The record may name more places than hold something, never fewer:
// a run adds the paths of its needed files before it writes anything beside
// them, and the clean-up at the next start rewrites it with what it kept.
// Without a record that can be read, the folder is walked once instead.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/error.h"
#include "common/base/launcher_owned_files.h"
#include "common/patcher/manifest.h"

namespace common {

// The manifest paths ("/" separators, as validated) the record in the client
// folder root names; nullopt when there is none, or it cannot be read or
// decoded, or names a path that is not safe.
std::optional<std::vector<std::string>> LoadPatchWorkPlaces(std::string_view root);

// Replaces the record with paths, unless it holds exactly those already
// (loaded, from LoadPatchWorkPlaces). Written in place, so that no temporary
// file can outlive a killed run: one cut short does not decode. An empty
// folder in the record's place is removed first; anything else that is no
// regular file is not written to. When it cannot be written, whatever is
// there is removed, so that no record claims fewer places than there are;
// the error is the write's.
Status SavePatchWorkPlaces(std::string_view root, const std::vector<std::string>& paths,
                           const std::optional<std::vector<std::string>>& loaded);

// The walk without a record: the relative path ("/" separators) of every
// file below root whose name ends in one of the patch's working suffixes,
// with the suffix taken off, sorted, each once. Links are not followed,
// folders the patcher may not write (IsProtectedPatchPath) are not entered,
// and a folder that cannot be listed is passed over.
std::vector<std::string> FindPatchWorkPlaces(std::string_view root);

// Before a run writes working files beside files: their paths are added to
// the record. Without a record that can be read nothing is written, since
// the next start walks the folder anyway; a failed write removes the record
// (SavePatchWorkPlaces). Never fails the run.
void NotePatchWorkPlaces(std::string_view root, const std::vector<PatchFile>& files);

}  // namespace common
