#pragma once
// One patch run at a time per client folder, across processes: a player who
// starts the launcher twice gets two runs that would otherwise download and
// swap the same files at once.

#include <string_view>

#include "common/base/error.h"
#include "common/base/launcher_owned_files.h"
#include "common/os/file_lock.h"

namespace common {

inline constexpr std::string_view kClientFolderBusyMessage =
    "Otro launcher está actualizando esta carpeta del juego. Espera a que termine y pulsa "
    "ACTUALIZAR.";

// Takes the folder's lock for the caller's lifetime of the result; fails
// with kClientFolderBusyMessage while another run holds it.
Result<os::FileLock> LockClientFolder(std::string_view root);

}  // namespace common
