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

// What tells, without reading a file, whether its content may have changed
// since it was last examined: a write changes its modification or change
// time, a file put in its place has another identity. Times are the file
// system's own, at its full resolution, in FileTimeTicksPerSecond() ticks.
struct FileStamp {
  bool is_dir = false;
  int64_t size = 0;
  int64_t modified = 0;
  int64_t changed = 0;   // the last change of content or metadata (POSIX ctime, Windows ChangeTime)
  uint64_t volume = 0;   // device, or volume serial number
  uint64_t file_id = 0;  // inode, or file index

  bool operator==(const FileStamp&) const = default;
};

// The stamp of what is at path, links followed. A missing file gives an
// error that IsNotFound().
Result<FileStamp> StampOf(std::string_view path);

// Ticks of FileStamp times per second (10^9 on POSIX, 10^7 on Windows).
int64_t FileTimeTicksPerSecond();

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
