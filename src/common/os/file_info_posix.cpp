/*
 * Answers the questions of file_info.h with POSIX calls. stat follows links for Stat, StampOf and
 * SameFile, while lstat and fstatat with AT_SYMLINK_NOFOLLOW report links themselves for StatEntry
 * and ListDir. MakeDirs builds on Stat and DirName, recursing up to the deepest missing parent and
 * then creating folders on the way back down. Each failure becomes an error that carries the
 * operation, the path and errno, through LastError or SystemError.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "common/os/file_info.h"
#include "common/os/os_error.h"
#include "common/os/path.h"

namespace common::os {

Result<FileInfo> Stat(std::string_view path) {
  struct stat st;
  if (::stat(std::string(path).c_str(), &st) != 0) return Fail(LastError("stat", path));
  return FileInfo{S_ISDIR(st.st_mode), static_cast<int64_t>(st.st_size)};
}

Result<FileStamp> StampOf(std::string_view path) {
  struct stat st;
  if (::stat(std::string(path).c_str(), &st) != 0) return Fail(LastError("stat", path));
  constexpr int64_t kNs = 1000000000;
  FileStamp out;
  out.is_dir = S_ISDIR(st.st_mode);
  out.size = static_cast<int64_t>(st.st_size);
  // Seconds and nanoseconds fold into one count. For example, 5 s and 250 ns give 5000000250, in
  // the ticks that FileTimeTicksPerSecond reports.
  out.modified = static_cast<int64_t>(st.st_mtim.tv_sec) * kNs + st.st_mtim.tv_nsec;
  out.changed = static_cast<int64_t>(st.st_ctim.tv_sec) * kNs + st.st_ctim.tv_nsec;
  out.volume = static_cast<uint64_t>(st.st_dev);
  out.file_id = static_cast<uint64_t>(st.st_ino);
  return out;
}

int64_t FileTimeTicksPerSecond() { return 1000000000; }

Result<EntryInfo> StatEntry(std::string_view path) {
  struct stat st;
  if (::lstat(std::string(path).c_str(), &st) != 0) return Fail(LastError("stat", path));
  EntryInfo out;
  // The name is whatever follows the last slash. When there is no slash, npos + 1 wraps to 0 and
  // the whole path is the name. alias stays false here.
  out.name = std::string(path.substr(path.find_last_of('/') + 1));
  // Links are tested first because lstat does not follow them. FIFOs, devices and sockets fall
  // through to the default kOther.
  if (S_ISLNK(st.st_mode)) {
    out.kind = EntryInfo::Kind::kLink;
  } else if (S_ISDIR(st.st_mode)) {
    out.kind = EntryInfo::Kind::kDir;
  } else if (S_ISREG(st.st_mode)) {
    out.kind = EntryInfo::Kind::kFile;
  }
  return out;
}

Result<bool> SameFile(std::string_view a, std::string_view b) {
  struct stat sa, sb;
  if (::stat(std::string(a).c_str(), &sa) != 0) return Fail(LastError("stat", a));
  if (::stat(std::string(b).c_str(), &sb) != 0) return Fail(LastError("stat", b));
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

Status MakeDirs(std::string_view path) {
  if (auto info = Stat(path)) {
    if (info->is_dir) return {};
    return Fail(SystemError("mkdir", path, ENOTDIR));
  }
  std::string parent = DirName(path);
  // Recursion stops when DirName gives back path itself or ".". So "a/b/c" creates "a", then
  // "a/b", then "a/b/c".
  if (parent != path && parent != ".") {
    if (auto st = MakeDirs(parent); !st) return st;
  }
  if (::mkdir(std::string(path).c_str(), 0755) != 0) {
    // errno is saved before Stat runs, because Stat can overwrite it.
    int code = errno;
    // Someone else may have made it in the meantime.
    if (auto info = Stat(path); info && info->is_dir) return {};
    return Fail(SystemError("mkdir", path, code));
  }
  return {};
}

Status RemovePath(std::string_view path) {
  std::string p(path);
  if (::unlink(p.c_str()) == 0) return {};
  int unlink_code = errno;
  if (::rmdir(p.c_str()) == 0) return {};
  int rmdir_code = errno;
  // unlink fails on a folder, and rmdir fails with ENOTDIR on anything else. In that second case,
  // unlink's errno is the one that explains the failure.
  return Fail(SystemError("remove", path, rmdir_code == ENOTDIR ? unlink_code : rmdir_code));
}

Result<std::vector<DirEntry>> ListDir(std::string_view path) {
  std::string p(path);
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(p.c_str()), ::closedir);
  if (!dir) return Fail(LastError("open", path));
  std::vector<DirEntry> out;
  for (;;) {
    // errno is cleared first because readdir returns null both at the end and on an error, and
    // only errno tells them apart.
    errno = 0;
    struct dirent* e = ::readdir(dir.get());
    if (e == nullptr) {
      if (errno != 0) return Fail(LastError("readdir", path));
      break;
    }
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    // Each entry is examined relative to the open folder without following links, so a link shows
    // up as kOther.
    if (::fstatat(::dirfd(dir.get()), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      return Fail(LastError("stat", JoinPath(path, name)));
    }
    DirEntry entry{std::move(name), DirEntry::Kind::kOther, 0};
    if (S_ISREG(st.st_mode)) {
      entry.kind = DirEntry::Kind::kFile;
      entry.size = static_cast<int64_t>(st.st_size);
    } else if (S_ISDIR(st.st_mode)) {
      entry.kind = DirEntry::Kind::kDir;
    }
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace common::os
