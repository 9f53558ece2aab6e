#pragma once
// The swap of a verified download into the client, with a backup of the old
// file for the moment of the swap. A file of the client is never overwritten
// by bytes that failed the download's checks.

#include <string_view>

#include "common/base/error.h"

namespace common {

// Puts download_path in place of target: the old target (a file, or a folder)
// is moved to target + ".brightfold.bak", the download is renamed to target,
// and the backup is deleted (quietly left when that fails). Errors: the
// system's when the download file is missing or the target's folder or
// information cannot be had (nothing changed); os::RemoveFolderInTheWay's
// when a folder with something in it stands at the backup's name (nothing
// changed; an empty one is removed); "no se pudo preparar
// reemplazo: %w" when the old target cannot be moved aside (old file in
// place); "no se pudo aplicar archivo: %w" when the new file cannot be moved
// in (old file restored from the backup). The download file is left for the
// caller to delete on failure.
Status ApplyPatchFile(std::string_view target, std::string_view download_path);

}  // namespace common
