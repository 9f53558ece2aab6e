#include "common/patcher/apply.h"

#include "common/base/format.h"
#include "common/os/file.h"
#include "common/os/file_info.h"
#include "common/os/path.h"
#include "common/patcher/paths.h"

namespace common {

Status ApplyPatchFile(std::string_view target, std::string_view download_path) {
  if (auto info = os::Stat(download_path); !info) return Fail(info.error());
  if (auto st = os::MakeDirs(os::DirName(target)); !st) return st;
  const std::string backup = std::string(target) + std::string(kPatchBackupSuffix);
  // A folder with something in it where the backup goes would stop the
  // rename below with only the system's word for it.
  if (auto room = os::RemoveFolderInTheWay(backup); !room) return Fail(room.error());
  (void)os::RemovePath(backup);

  bool had_old = false;
  if (auto info = os::Stat(target); info) {
    had_old = true;
    if (auto st = os::Rename(target, backup); !st) {
      return Fail(Errorf("no se pudo preparar reemplazo: %w", st.error()));
    }
  } else if (!info.error().IsNotFound()) {
    return Fail(info.error());
  }

  if (auto st = os::Rename(download_path, target); !st) {
    if (had_old) (void)os::Rename(backup, target);
    return Fail(Errorf("no se pudo aplicar archivo: %w", st.error()));
  }
  if (had_old) (void)os::RemovePath(backup);
  return {};
}

}  // namespace common
