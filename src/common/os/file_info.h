#pragma once
// File information, folders and listing, behind the platform seam (paths are
// UTF-8; errors read "<op> <path>: <reason>" and keep the system's code).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/error.h"

namespace common::os {

struct FileInfo {
  bool is_dir = false;
  int64_t size = 0;  // bytes; meaningful for files
};

// What is at path, following links. A missing file, or a missing folder on
// the way to it, gives an error that IsNotFound().
Result<FileInfo> Stat(std::string_view path);

// What is at path itself: a link or reparse point there is reported, not
// followed. A missing file, or a missing folder on the way to it, gives an
// error that IsNotFound().
struct EntryInfo {
  enum class Kind { kFile, kDir, kLink, kOther };  // kOther: FIFO, device, socket...
  Kind kind = Kind::kOther;
  // The name its folder lists it under: on Windows its long name, also when
  // path ends in a short (8.3) alias of it.
  std::string name;
  // path's last element is another name for it than name (a short alias),
  // letter case aside.
  bool alias = false;
};
Result<EntryInfo> StatEntry(std::string_view path);

// True when both paths name one file, links followed: the same device and
// inode, or on Windows the same volume serial number and file index. Fails
// when either cannot be examined.
Result<bool> SameFile(std::string_view a, std::string_view b);

// Creates the folder path and any missing parents (mode 0755). Succeeds when
// path already is a folder; fails when something else is there.
Status MakeDirs(std::string_view path);

// Removes a file or an empty folder.
Status RemovePath(std::string_view path);

struct DirEntry {
  enum class Kind { kFile, kDir, kOther };  // kOther: links, devices, sockets...
  std::string name;
  Kind kind = Kind::kOther;
  int64_t size = 0;  // for files
};

// The entries of a folder (without "." and ".."), in no particular order.
// Links are reported as kOther, not followed.
Result<std::vector<DirEntry>> ListDir(std::string_view path);

}  // namespace common::os
