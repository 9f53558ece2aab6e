/*
 * Takes the client folder's lock file, adding the launcher's own messages.
 */
#include "common/patcher/client_lock.h"

#include "common/base/format.h"
#include "common/os/path.h"

namespace common {

Result<os::FileLock> LockClientFolder(std::string_view root) {
  auto lock = os::FileLock::TryAcquire(os::JoinPath(root, kClientLockFileName));
  if (!lock) {
    return Fail(Errorf("no se pudo bloquear la carpeta del juego: %w", lock.error()));
  }
  // An empty acquisition means another holder has the lock, as opposed to the failure to try at
  // all handled above.
  if (!*lock) return Fail(Error(std::string(kClientFolderBusyMessage)));
  return std::move(**lock);
}

}  // namespace common
