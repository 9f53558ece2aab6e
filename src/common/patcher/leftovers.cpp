#include "common/patcher/leftovers.h"

#include <algorithm>
#include <optional>
#include <set>

#include "common/base/format.h"
#include "common/os/file.h"
#include "common/os/file_info.h"
#include "common/patcher/leftover_record.h"
#include "common/patcher/partial_download.h"
#include "common/patcher/paths.h"

namespace common {
namespace {

std::string Suffixed(std::string_view what, std::string_view suffix) {
  return std::string(what) + " " + std::string(suffix);
}

// What is beside one target: its backup, download file and record.
class Beside {
 public:
  Beside(std::string path, std::string target, std::vector<PatchLeftover>& out)
      : path_(std::move(path)), target_(std::move(target)), out_(out) {}

  // A folder where a working file belongs: removed when empty, otherwise
  // left where it is (it is not the launcher's to empty). True when one
  // stood there.
  bool ClearFolder(std::string_view suffix) {
    auto removed = os::RemoveFolderInTheWay(target_ + std::string(suffix));
    if (removed && !*removed) return false;
    Note(removed ? Suffixed("removed empty folder", suffix)
                 : "left folder " + std::string(suffix) + " in place (not empty)");
    return true;
  }

  // The backup of a file whose replacement stopped: put back when the file
  // is missing (the run stopped between its two renames, so the backup is
  // the only copy), otherwise removed.
  Status ClearBackup() {
    const std::string backup = target_ + std::string(kPatchBackupSuffix);
    if (ClearFolder(kPatchBackupSuffix) || !os::Stat(backup)) return {};
    auto current = os::Stat(target_);
    if (!current && current.error().IsNotFound()) {
      if (auto st = os::Rename(backup, target_); !st) {
        return Fail(Errorf("no se pudo restaurar %s: %w", path_, st.error()));
      }
      Note(Suffixed("restored from", kPatchBackupSuffix));
      return {};
    }
    if (auto st = os::RemovePath(backup); !st) {
      return Fail(Errorf("no se pudo borrar la copia de %s: %w", path_, st.error()));
    }
    Note(Suffixed("removed", kPatchBackupSuffix));
    return {};
  }

  // The download file and its record: kept for entry when the record names
  // it (true), otherwise removed.
  Result<bool> ClearDownload(const PatchFile* entry) {
    const std::string download = target_ + std::string(kPatchTempSuffix);
    const std::string record = target_ + std::string(kPatchPartialSuffix);
    if (!ClearFolder(kPatchTempSuffix)) {
      auto kept = os::Stat(download);
      if (kept && !kept->is_dir && entry != nullptr) {
        auto text = os::ReadFile(record);
        auto decoded =
            text ? DecodePartialRecord(*text) : Result<PartialRecord>(Fail(text.error()));
        if (decoded && PartialBelongsTo(*decoded, *entry, kept->size)) {
          Note(Sprintf("kept %s (%d of %d bytes)", kPatchTempSuffix, kept->size, entry->Size));
          return true;
        }
      }
      if (kept) {
        if (auto st = os::RemovePath(download); !st) {
          return Fail(Errorf("no se pudo borrar la descarga de %s: %w", path_, st.error()));
        }
        Note(Suffixed("removed", kPatchTempSuffix));
      }
    }
    if (!ClearFolder(kPatchPartialSuffix) && os::Stat(record)) {
      if (auto st = os::RemovePath(record); !st) {
        return Fail(Errorf("no se pudo borrar la descarga de %s: %w", path_, st.error()));
      }
      Note(Suffixed("removed", kPatchPartialSuffix));
    }
    return false;
  }

 private:
  void Note(std::string action) { out_.push_back({path_, std::move(action)}); }

  std::string path_;
  std::string target_;
  std::vector<PatchLeftover>& out_;
};

// The name a path's file has on disk, letter case aside: two spellings of
// one file own the same working files.
std::string OwnerKey(std::string_view path) {
  auto name = FileSystemPatchName(path);
  return name ? std::move(*name) : std::string(path);
}

// Whether what lies beside path belongs to the launcher itself: beside its
// own files (as for entries), or the temporary file of an atomic write of
// one ("BrightfoldDisplay.json.3" + ".brightfold.tmp", os::WriteFileAtomic).
bool BesideLauncherFile(std::string_view path) {
  if (IsProtectedPatchPath(path)) return true;
  const size_t dot = path.find_last_of('.');
  if (dot == std::string_view::npos || dot + 1 == path.size()) return false;
  if (path.find_first_not_of("0123456789", dot + 1) != std::string_view::npos) return false;
  return IsProtectedPatchPath(path.substr(0, dot));
}

}  // namespace

Result<std::vector<PatchLeftover>> ClearPatchLeftovers(std::string_view root,
                                                       const PatchManifest& manifest) {
  std::vector<PatchLeftover> out;
  // Where this run's record may be wrong, the folder is walked.
  const std::optional<std::vector<std::string>> recorded = LoadPatchWorkPlaces(root);
  const std::vector<std::string> places = recorded ? *recorded : FindPatchWorkPlaces(root);
  std::vector<std::string> still;  // what the next start must look at again
  std::set<std::string> owned;
  for (const PatchFile& f : manifest.Files) {
    owned.insert(OwnerKey(f.Path));
    // The run refuses these entries itself; what lies beside a protected
    // file (the launcher's, the record of signed documents) is not the
    // patch's to restore or remove.
    if (IsProtectedPatchPath(f.Path)) continue;
    auto target = PatchTargetPath(root, f.Path);
    if (!target) continue;
    Beside beside(f.Path, std::move(*target), out);
    if (auto st = beside.ClearBackup(); !st) return Fail(st.error());
    auto kept = beside.ClearDownload(&f);
    if (!kept) return Fail(kept.error());
    if (*kept) still.push_back(f.Path);
  }
  // Places no entry owns: a file the manifest dropped or renamed. A failure
  // here ends nothing; the place is looked at again at the next start.
  for (const std::string& path : places) {
    if (owned.count(OwnerKey(path)) || BesideLauncherFile(path)) continue;
    auto target = PatchTargetPath(root, path);
    if (!target) continue;
    Beside beside(path, std::move(*target), out);
    Status st = beside.ClearBackup();
    if (st) {
      auto kept = beside.ClearDownload(nullptr);
      if (!kept) st = Fail(kept.error());
    }
    if (!st) {
      out.push_back({path, "left in place: " + st.error().message()});
      still.push_back(path);
    }
  }
  // Not being able to write the record only costs a walk at the next start.
  if (auto saved = SavePatchWorkPlaces(root, still, recorded); !saved) {
    out.push_back({std::string(kPatchLeftoversFileName),
                   "not written (the next start looks everywhere): " + saved.error().message()});
  }
  return out;
}

}  // namespace common
