#include "common/patcher/leftovers.h"

#include "common/base/format.h"
#include "common/os/file.h"
#include "common/os/file_info.h"
#include "common/patcher/partial_download.h"
#include "common/patcher/paths.h"

namespace common {

Result<std::vector<PatchLeftover>> ClearPatchLeftovers(std::string_view root,
                                                       const PatchManifest& manifest) {
  std::vector<PatchLeftover> out;
  for (const PatchFile& f : manifest.Files) {
    // The run refuses these entries itself; what lies beside a protected
    // file (the launcher's, the record of signed documents) is not the
    // patch's to restore or remove.
    if (IsProtectedPatchPath(f.Path)) continue;
    auto target = PatchTargetPath(root, f.Path);
    if (!target) continue;
    const std::string backup = *target + std::string(kPatchBackupSuffix);
    const std::string download = *target + std::string(kPatchTempSuffix);

    if (os::Stat(backup)) {
      auto current = os::Stat(*target);
      if (!current && current.error().IsNotFound()) {
        if (auto st = os::Rename(backup, *target); !st) {
          return Fail(Errorf("no se pudo restaurar %s: %w", f.Path, st.error()));
        }
        out.push_back({f.Path, "restored from " + std::string(kPatchBackupSuffix)});
      } else {
        if (auto st = os::RemovePath(backup); !st) {
          return Fail(Errorf("no se pudo borrar la copia de %s: %w", f.Path, st.error()));
        }
        out.push_back({f.Path, "removed " + std::string(kPatchBackupSuffix)});
      }
    }
    const std::string record = *target + std::string(kPatchPartialSuffix);
    auto kept = os::Stat(download);
    if (kept && !kept->is_dir) {
      auto text = os::ReadFile(record);
      auto decoded = text ? DecodePartialRecord(*text) : Result<PartialRecord>(Fail(text.error()));
      if (decoded && PartialBelongsTo(*decoded, f, kept->size)) {
        out.push_back({f.Path, Sprintf("kept %s (%d of %d bytes)", kPatchTempSuffix, kept->size,
                                       f.Size)});
        continue;
      }
    }
    if (kept) {
      if (auto st = os::RemovePath(download); !st) {
        return Fail(Errorf("no se pudo borrar la descarga de %s: %w", f.Path, st.error()));
      }
      out.push_back({f.Path, "removed " + std::string(kPatchTempSuffix)});
    }
    if (os::Stat(record)) {
      if (auto st = os::RemovePath(record); !st) {
        return Fail(Errorf("no se pudo borrar la descarga de %s: %w", f.Path, st.error()));
      }
      out.push_back({f.Path, "removed " + std::string(kPatchPartialSuffix)});
    }
  }
  return out;
}

}  // namespace common
