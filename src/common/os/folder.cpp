#include "common/os/folder.h"

#include <string>

#include "common/os/path.h"

namespace common::os {

Status CreateFolders(std::string_view path) {
  if (path.empty() || IsFolder(path)) return {};
  std::string parent = DirName(path);
  if (parent != path) {
    if (auto st = CreateFolders(parent); !st) return st;
  }
  auto st = MakeFolder(path);
  // Someone else may have created it in the meantime.
  if (!st && IsFolder(path)) return {};
  return st;
}

}  // namespace common::os
