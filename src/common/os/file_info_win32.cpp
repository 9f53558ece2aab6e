#include <windows.h>

#include "common/os/file_info.h"
#include "common/os/os_error.h"
#include "common/os/path.h"
#include "common/os/win32_text.h"

namespace common::os {

namespace {

Result<BY_HANDLE_FILE_INFORMATION> HandleInfo(std::string_view path) {
  // No access rights asked, as in Stat: a file held without sharing still answers.
  HANDLE h = CreateFileW(Widen(path).c_str(), /*dwDesiredAccess=*/0,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         /*lpSecurityAttributes=*/nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, /*hTemplateFile=*/nullptr);
  if (h == INVALID_HANDLE_VALUE) return Fail(LastError("stat", path));
  BY_HANDLE_FILE_INFORMATION info;
  const bool ok = GetFileInformationByHandle(h, &info);
  Error err = ok ? Error("") : LastError("stat", path);
  CloseHandle(h);
  if (!ok) return Fail(err);
  return info;
}

}  // namespace

Result<FileInfo> Stat(std::string_view path) {
  // No access rights asked: only attributes are read, so a file that another
  // program holds without sharing can still be examined. The handle follows
  // links, as the system does when the file is opened.
  HANDLE h = CreateFileW(Widen(path).c_str(), /*dwDesiredAccess=*/0,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         /*lpSecurityAttributes=*/nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, /*hTemplateFile=*/nullptr);
  if (h == INVALID_HANDLE_VALUE) return Fail(LastError("stat", path));
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) {
    Error err = LastError("stat", path);
    CloseHandle(h);
    return Fail(err);
  }
  CloseHandle(h);
  FileInfo out;
  out.is_dir = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  out.size = static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) |
                                  info.nFileSizeLow);
  return out;
}

Result<FileStamp> StampOf(std::string_view path) {
  // Attributes only, which no other program's sharing mode refuses.
  HANDLE h = CreateFileW(Widen(path).c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         /*lpSecurityAttributes=*/nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, /*hTemplateFile=*/nullptr);
  if (h == INVALID_HANDLE_VALUE) return Fail(LastError("stat", path));
  BY_HANDLE_FILE_INFORMATION info;
  FILE_BASIC_INFO basic;
  const bool ok = GetFileInformationByHandle(h, &info) &&
                  GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic);
  Error err = ok ? Error("") : LastError("stat", path);
  CloseHandle(h);
  if (!ok) return Fail(err);
  FileStamp out;
  out.is_dir = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  out.size = static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) |
                                  info.nFileSizeLow);
  out.modified = basic.LastWriteTime.QuadPart;
  out.changed = basic.ChangeTime.QuadPart;
  out.volume = info.dwVolumeSerialNumber;
  out.file_id = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return out;
}

int64_t FileTimeTicksPerSecond() { return 10000000; }

Result<EntryInfo> StatEntry(std::string_view path) {
  const size_t cut = path.find_last_of("\\/");
  const std::wstring last = Widen(cut == std::string_view::npos ? path : path.substr(cut + 1));
  // A listing would take these as wildcards; no file can be named so.
  if (last.find_first_of(L"*?<>\"") != std::wstring::npos) {
    return Fail(SystemError("stat", path, ERROR_INVALID_NAME));
  }
  // The folder's own entry: its long name, its attributes and its reparse
  // tag, none of them followed through a link.
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileExW(Widen(path).c_str(), FindExInfoBasic, &data,
                                 FindExSearchNameMatch, /*lpSearchFilter=*/nullptr,
                                 /*dwAdditionalFlags=*/0);
  if (find == INVALID_HANDLE_VALUE) return Fail(LastError("stat", path));
  FindClose(find);
  EntryInfo out;
  out.name = Narrow(data.cFileName);
  out.alias = CompareStringOrdinal(last.c_str(), -1, data.cFileName, -1,
                                   /*bIgnoreCase=*/TRUE) != CSTR_EQUAL;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    // Symbolic links and junctions name another place. Wine reports a Unix
    // link to a folder with no tag at all. Other reparse points (cloud or
    // deduplicated files) hold the file's own data and count as what they are.
    if (data.dwReserved0 == 0 || IsReparseTagNameSurrogate(data.dwReserved0)) {
      out.kind = EntryInfo::Kind::kLink;
      return out;
    }
  }
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    out.kind = EntryInfo::Kind::kDir;
    return out;
  }
  // A listing shows pipes and devices (which Wine passes through from Unix)
  // as plain files; only the opened handle tells.
  HANDLE h = CreateFileW(Widen(path).c_str(), /*dwDesiredAccess=*/0,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         /*lpSecurityAttributes=*/nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                         /*hTemplateFile=*/nullptr);
  if (h == INVALID_HANDLE_VALUE) return Fail(LastError("stat", path));
  const DWORD type = GetFileType(h);
  CloseHandle(h);
  out.kind = type == FILE_TYPE_DISK ? EntryInfo::Kind::kFile : EntryInfo::Kind::kOther;
  return out;
}

Result<bool> SameFile(std::string_view a, std::string_view b) {
  auto ia = HandleInfo(a);
  if (!ia) return Fail(ia.error());
  auto ib = HandleInfo(b);
  if (!ib) return Fail(ib.error());
  return ia->dwVolumeSerialNumber == ib->dwVolumeSerialNumber &&
         ia->nFileIndexHigh == ib->nFileIndexHigh && ia->nFileIndexLow == ib->nFileIndexLow;
}

Status MakeDirs(std::string_view path) {
  if (auto info = Stat(path)) {
    if (info->is_dir) return {};
    return Fail(SystemError("mkdir", path, ERROR_DIRECTORY));
  }
  std::string parent = DirName(path);
  if (parent != path && parent != ".") {
    if (auto st = MakeDirs(parent); !st) return st;
  }
  if (!CreateDirectoryW(Widen(path).c_str(), /*lpSecurityAttributes=*/nullptr)) {
    Error err = LastError("mkdir", path);
    if (auto info = Stat(path); info && info->is_dir) return {};
    return Fail(err);
  }
  return {};
}

Status RemovePath(std::string_view path) {
  std::wstring w = Widen(path);
  if (DeleteFileW(w.c_str())) return {};
  Error file_err = LastError("remove", path);
  if (RemoveDirectoryW(w.c_str())) return {};
  DWORD code = GetLastError();
  // ERROR_DIRECTORY: not a folder, so the file's own error tells more.
  if (code == ERROR_DIRECTORY) return Fail(file_err);
  return Fail(SystemError("remove", path, static_cast<int>(code)));
}

Result<std::vector<DirEntry>> ListDir(std::string_view path) {
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileExW(Widen(JoinPath(path, "*")).c_str(), FindExInfoBasic, &data,
                              FindExSearchNameMatch, /*lpSearchFilter=*/nullptr,
                              FIND_FIRST_EX_LARGE_FETCH);
  if (h == INVALID_HANDLE_VALUE) return Fail(LastError("open", path));
  std::vector<DirEntry> out;
  for (;;) {
    std::string name = Narrow(data.cFileName);
    if (name != "." && name != "..") {
      DirEntry entry{std::move(name), DirEntry::Kind::kOther, 0};
      if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // Links and junctions are not followed.
      } else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        entry.kind = DirEntry::Kind::kDir;
      } else {
        entry.kind = DirEntry::Kind::kFile;
        entry.size = static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) |
                                          data.nFileSizeLow);
      }
      out.push_back(std::move(entry));
    }
    if (!FindNextFileW(h, &data)) {
      DWORD code = GetLastError();
      FindClose(h);
      if (code == ERROR_NO_MORE_FILES) break;
      return Fail(SystemError("readdir", path, static_cast<int>(code)));
    }
  }
  return out;
}

}  // namespace common::os
