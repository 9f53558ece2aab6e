/*
 * Stores, loads and rebuilds the list of client paths that may have patch working files beside
 * them. LoadPatchWorkPlaces and SavePatchWorkPlaces read and write a JSON record {"paths": [...]}
 * at the client root. Both keep the list sorted and unique, so a loaded list can be compared with
 * a new one and an unchanged write skipped. FindPatchWorkPlaces is the walk used when no record
 * can be read, and NotePatchWorkPlaces extends an existing record before a run writes working
 * files.
 */
#include "common/patcher/leftover_record.h"

#include <algorithm>
#include <utility>

#include "common/base/json.h"
#include "common/os/file.h"
#include "common/os/file_info.h"
#include "common/os/path.h"
#include "common/patcher/paths.h"

namespace common {
namespace {

std::string RecordPath(std::string_view root) {
  return os::JoinPath(root, kPatchLeftoversFileName);
}

void SortUnique(std::vector<std::string>& paths) {
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
}

// name without the working suffix it ends in, or nullopt.
std::optional<std::string_view> WorkingFileTarget(std::string_view name) {
  for (std::string_view suffix : {kPatchTempSuffix, kPatchPartialSuffix, kPatchBackupSuffix}) {
    // Requiring the name to be longer than the suffix keeps a file named only the suffix from
    // yielding an empty target; "a.dat" followed by kPatchTempSuffix gives "a.dat".
    if (name.size() > suffix.size() && name.ends_with(suffix)) {
      return name.substr(0, name.size() - suffix.size());
    }
  }
  return std::nullopt;
}

// The record as stored: {"paths": [...]}.
struct WorkPlacesRecord {
  std::optional<std::vector<std::string>> paths;
};

constexpr json::RecordField<WorkPlacesRecord> kWorkPlacesFields[] = {
    json::Member<&WorkPlacesRecord::paths>("paths"),
};

// Found by the JSON layer through the record's namespace.
Status DecodeJson(const json::Value& v, WorkPlacesRecord& r, std::string_view ctx) {
  return json::DecodeRecord(v, "WorkPlacesRecord", ctx, kWorkPlacesFields, r);
}

}  // namespace

std::optional<std::vector<std::string>> LoadPatchWorkPlaces(std::string_view root) {
  auto text = os::ReadRegularFile(RecordPath(root));
  if (!text) return std::nullopt;
  WorkPlacesRecord record;
  if (!json::DecodeText(*text, record) || !record.paths) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(record.paths->size());
  for (const std::string& path : *record.paths) {
    // A null in the list decodes as "", which is no safe path either.
    auto rel = SafePatchRelativePath(path);
    // A single unsafe path rejects the whole record, so the caller walks the folder instead of
    // relying on it.
    if (!rel) return std::nullopt;
    std::replace(rel->begin(), rel->end(), '\\', '/');
    out.push_back(std::move(*rel));
  }
  SortUnique(out);
  return out;
}

Status SavePatchWorkPlaces(std::string_view root, const std::vector<std::string>& paths,
                           const std::optional<std::vector<std::string>>& loaded) {
  std::vector<std::string> sorted = paths;
  SortUnique(sorted);
  // loaded is sorted and unique as well, since it comes from LoadPatchWorkPlaces, so equal vectors
  // mean the record already holds these paths.
  if (loaded && *loaded == sorted) return {};
  const std::string file = RecordPath(root);
  const json::Value doc = json::EncodeRecord(WorkPlacesRecord{sorted}, kWorkPlacesFields);
  // Written in place, without a temporary file that a killed run would
  // leave behind: a record cut short does not decode, which costs a walk.
  Status st;
  // An empty folder at the record's name is removed; a folder that is not empty fails here, before
  // anything is created.
  if (auto room = os::RemoveFolderInTheWay(file); !room) {
    st = Fail(room.error());
  } else if (auto entry = os::StatEntry(file); entry && entry->kind != os::EntryInfo::Kind::kFile) {
    st = Fail(os::NotRegularFileError("escribir", file));
  } else if (auto f = os::File::Create(file); !f) {
    st = Fail(f.error());
  } else {
    st = f->Write(doc.dump(-1, ' ', false, json::Value::error_handler_t::replace) + "\n");
    if (st) st = f->Close();
  }
  // Removing the file on failure keeps a partly written or stale record from naming fewer places
  // than there are; the result of the removal itself is ignored.
  if (!st) (void)os::Remove(file);
  return st;
}

std::vector<std::string> FindPatchWorkPlaces(std::string_view root) {
  std::vector<std::string> out;
  // Folders still to list: (path on disk, relative path).
  std::vector<std::pair<std::string, std::string>> pending = {{std::string(root), ""}};
  while (!pending.empty()) {
    // The walk is depth-first from a stack; its order does not matter, because the output is
    // sorted at the end.
    auto [dir, prefix] = std::move(pending.back());
    pending.pop_back();
    auto entries = os::ListDir(dir);
    if (!entries) continue;
    for (const os::DirEntry& e : *entries) {
      std::string relative = prefix.empty() ? e.name : prefix + "/" + e.name;
      if (e.kind == os::DirEntry::Kind::kDir) {
        if (!IsProtectedPatchPath(relative)) {
          pending.emplace_back(os::JoinPath(dir, e.name), std::move(relative));
        }
      } else if (e.kind == os::DirEntry::Kind::kFile) {
        if (auto target = WorkingFileTarget(relative)) out.emplace_back(*target);
      }
    }
  }
  SortUnique(out);
  return out;
}

void NotePatchWorkPlaces(std::string_view root, const std::vector<PatchFile>& files) {
  if (files.empty()) return;
  auto loaded = LoadPatchWorkPlaces(root);
  if (!loaded) return;
  std::vector<std::string> paths = *loaded;
  // The paths are appended unsorted; SavePatchWorkPlaces sorts and deduplicates them before
  // comparing with loaded.
  for (const PatchFile& f : files) paths.push_back(f.Path);
  (void)SavePatchWorkPlaces(root, paths, loaded);
}

}  // namespace common
