/*
 * Splits a target's relative Windows path into elements and examines each existing one under the
 * root, refusing links, special files, short aliases and protected names. Folders already walked
 * are stored by their written path with the names the disk lists, so targets that share a prefix
 * skip those lookups.
 */
#include "common/patcher/disk_check.h"

#include <vector>

#include "common/base/format.h"
#include "common/base/text.h"
#include "common/os/file_info.h"
#include "common/os/path.h"

namespace common {
namespace {

// Splits on backslashes: an empty input gives no elements, a trailing backslash adds none, and a
// doubled one gives an empty element ("a\\\\b" gives "a", "", "b").
std::vector<std::string_view> Elements(std::string_view windows_relative) {
  std::vector<std::string_view> out;
  while (!windows_relative.empty()) {
    size_t cut = windows_relative.find('\\');
    out.push_back(windows_relative.substr(0, cut));
    if (cut == std::string_view::npos) break;
    windows_relative.remove_prefix(cut + 1);
  }
  return out;
}

void Append(std::string& path, std::string_view element, char separator) {
  if (!path.empty()) path += separator;
  path += element;
}

}  // namespace

Status PatchTargetDiskCheck::Check(const PatchTarget& target, std::string_view path) {
  const std::vector<std::string_view> elements = Elements(target.relative);
  std::string written;  // relative, Windows form
  std::string native = root_;
  Folder seen;
  // i outlives the loop so that the unexamined elements are appended, as written, at the end.
  size_t i = 0;
  for (; i < elements.size(); ++i) {
    const bool last = i + 1 == elements.size();
    Append(written, elements[i], '\\');
    native = os::JoinPath(native, elements[i]);
    if (!last) {
      // Only folders come from the cache; the last element is always examined afresh.
      if (auto it = folders_.find(written); it != folders_.end()) {
        seen = it->second;
        continue;
      }
    }
    auto entry = os::StatEntry(native);
    if (!entry) {
      if (entry.error().IsNotFound()) break;
      return Fail(entry.error());
    }
    if (entry->kind == os::EntryInfo::Kind::kLink) {
      return Fail(Errorf("ruta a través de un enlace no permitida: %s", path));
    }
    Append(seen.on_disk, entry->name, '/');
    seen.alias = seen.alias || entry->alias;
    if (last) {
      if (entry->kind == os::EntryInfo::Kind::kOther) {
        return Fail(Errorf("archivo especial no permitido: %s", path));
      }
    } else if (entry->kind == os::EntryInfo::Kind::kDir) {
      folders_.emplace(written, seen);
    } else {
      // This element is already in on_disk, so i moves past it and the tail loop does not add it
      // twice.
      ++i;
      break;
    }
  }
  for (; i < elements.size(); ++i) Append(seen.on_disk, elements[i], '/');
  // Judged on the listed names, lowercased, not on the text as written.
  if (IsProtectedName(UnicodeLower(seen.on_disk))) return Fail(ProtectedPatchPathError(path));
  if (seen.alias) return Fail(Errorf("ruta con nombre corto no permitida: %s", path));
  return {};
}

}  // namespace common
