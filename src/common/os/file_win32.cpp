/*
 * Implements File and the path helpers over Win32 handles, which are stored in handle_ as
 * intptr_t; paths are widened to UTF-16 for each call. Every open goes through OpenWith with full
 * sharing, so other programs may read, write, rename or delete the file while it is open.
 * OpenAppend sets append_, and Write then holds an AppendLock around its writes. Reads and writes
 * are cut into pieces of at most 0x40000000 bytes, since the system calls take a 32-bit count.
 */
#include <windows.h>

#include <optional>
#include <string>

#include "common/os/file.h"
#include "common/os/os_error.h"
#include "common/os/unique_handle_win32.h"
#include "common/os/win32_text.h"

namespace common::os {
namespace {

HANDLE H(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

Result<File> OpenWith(std::string_view path, DWORD access, DWORD disposition) {
  HANDLE h = CreateFileW(Widen(path).c_str(), access,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         /*lpSecurityAttributes=*/nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                         /*hTemplateFile=*/nullptr);
  if (h == INVALID_HANDLE_VALUE) return Fail(LastError("open", path));
  return File::FromHandle(reinterpret_cast<intptr_t>(h), std::string(path));
}

}  // namespace

Result<File> File::OpenRead(std::string_view path) {
  return OpenWith(path, GENERIC_READ, OPEN_EXISTING);
}

Result<File> File::OpenReadRegular(std::string_view path) {
  // A folder does not open as a file at all ("access denied"); say what is there.
  const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
  // When the attributes cannot be read, the open below reports why.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return Fail(NotRegularFileError("leer", path));
  }
  auto f = OpenWith(path, GENERIC_READ, OPEN_EXISTING);
  if (!f) return f;
  // Pipes, consoles and devices (Wine passes a Unix FIFO through as a pipe).
  if (GetFileType(H(f->handle_)) != FILE_TYPE_DISK) return Fail(NotRegularFileError("leer", path));
  return f;
}

Result<File> File::OpenAppend(std::string_view path) {
  // FILE_APPEND_DATA without FILE_WRITE_DATA: the system puts every write at
  // the current end of the file.
  auto f = OpenWith(path, FILE_APPEND_DATA | SYNCHRONIZE, OPEN_ALWAYS);
  // append_ tells Write to take an AppendLock, on top of the append-only access mask.
  if (f) f->append_ = true;
  return f;
}

Result<File> File::Create(std::string_view path) {
  return OpenWith(path, GENERIC_WRITE, CREATE_ALWAYS);
}

Result<File> File::CreatePrivate(std::string_view path) {
  // CREATE_NEW fails when anything exists at path. No security attributes are given, so the file
  // gets the default rights.
  return OpenWith(path, GENERIC_WRITE, CREATE_NEW);
}

Result<uint64_t> File::Size() const {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(H(handle_), &size)) return Fail(LastError("stat", path_));
  return static_cast<uint64_t>(size.QuadPart);
}

Result<size_t> File::Read(char* buf, size_t n) {
  // For n of 3 GiB, 1 GiB is asked. The caller sees a short count and reads again.
  DWORD want = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
  DWORD got = 0;
  if (!::ReadFile(H(handle_), buf, want, &got, /*lpOverlapped=*/nullptr)) {
    // End of file reported as an error reads as 0 bytes, as it does on POSIX.
    if (GetLastError() == ERROR_HANDLE_EOF) return size_t{0};
    return Fail(LastError("read", path_));
  }
  return static_cast<size_t>(got);
}

Status File::ReadFullAt(uint64_t offset, char* buf, size_t n) {
  size_t done = 0;
  while (done < n) {
    // A fresh OVERLAPPED each round carries the 64-bit offset as two 32-bit halves. For example,
    // offset 0x100000010 gives OffsetHigh 1 and Offset 0x10.
    OVERLAPPED ov{};
    uint64_t at = offset + done;
    ov.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
    ov.OffsetHigh = static_cast<DWORD>(at >> 32);
    size_t left = n - done;
    DWORD want = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
    DWORD got = 0;
    if (!::ReadFile(H(handle_), buf + done, want, &got, &ov)) {
      if (GetLastError() == ERROR_HANDLE_EOF) got = 0;
      else return Fail(LastError("read", path_));
    }
    if (got == 0) return Fail(Error("read " + path_ + ": unexpected end of file"));
    done += got;
  }
  return {};
}

namespace {

// Serialises appenders of one file across threads and processes. Windows
// itself appends atomically, but Wine emulates append as "seek to the end,
// then write", which loses lines when two writers race. The lock covers one
// byte far beyond any real end of file, so readers are never blocked.
class AppendLock {
 public:
  // A lock that fails leaves locked_ false, so the destructor does not unlock. The write goes
  // ahead either way.
  explicit AppendLock(HANDLE h) : h_(h) {
    OVERLAPPED ov = Region();
    locked_ = LockFileEx(h_, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &ov) != 0;
  }
  ~AppendLock() {
    if (!locked_) return;
    OVERLAPPED ov = Region();
    UnlockFileEx(h_, 0, 1, 0, &ov);
  }
  AppendLock(const AppendLock&) = delete;
  AppendLock& operator=(const AppendLock&) = delete;

 private:
  // The two halves combine into offset 0x7FFFFFFFFFFFFFFE, near the top of the signed 64-bit
  // range; a single byte is locked there.
  static OVERLAPPED Region() {
    OVERLAPPED ov{};
    ov.Offset = 0xFFFFFFFEu;
    ov.OffsetHigh = 0x7FFFFFFFu;
    return ov;
  }
  HANDLE h_;
  bool locked_ = false;
};

}  // namespace

Status File::Write(std::string_view data) {
  std::optional<AppendLock> lock;
  // The lock is held for the whole loop, so a write split into several pieces stays together
  // against other appenders that take the same lock.
  if (append_) lock.emplace(H(handle_));
  while (!data.empty()) {
    DWORD want = data.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(data.size());
    DWORD wrote = 0;
    if (!::WriteFile(H(handle_), data.data(), want, &wrote, /*lpOverlapped=*/nullptr)) {
      return Fail(LastError("write", path_));
    }
    // WriteFile may write fewer bytes than want, and the loop goes on with what is left.
    data.remove_prefix(wrote);
  }
  return {};
}

Status File::Sync() {
  if (!FlushFileBuffers(H(handle_))) return Fail(LastError("sync", path_));
  return {};
}

Status File::Close() {
  if (handle_ == -1) return {};
  HANDLE h = H(handle_);
  handle_ = -1;
  if (!CloseHandle(h)) return Fail(LastError("close", path_));
  return {};
}

Status Rename(std::string_view from, std::string_view to) {
  if (!MoveFileExW(Widen(from).c_str(), Widen(to).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return Fail(LastError("rename", std::string(from) + " " + std::string(to)));
  }
  return {};
}

Status CopyPermissions(std::string_view, std::string_view) { return {}; }

Status TruncateFile(std::string_view path, uint64_t size) {
  KernelHandle h(CreateFileW(Widen(path).c_str(), GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             /*lpSecurityAttributes=*/nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                             /*hTemplateFile=*/nullptr));
  if (!h) return Fail(LastError("truncate", path));
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  // The end of file is set through the handle, so everything after size bytes is dropped.
  if (!SetFileInformationByHandle(h.get(), FileEndOfFileInfo, &end, sizeof end)) {
    return Fail(LastError("truncate", path));
  }
  return {};
}

Status Remove(std::string_view path) {
  if (!DeleteFileW(Widen(path).c_str())) return Fail(LastError("remove", path));
  return {};
}

bool Exists(std::string_view path) {
  return GetFileAttributesW(Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

Result<std::string> ExecutablePath() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(/*hModule=*/nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return Fail(LastError("GetModuleFileName", ""));
    // n equal to the buffer size means the path was cut off. The buffer doubles, from MAX_PATH to
    // twice that and so on, and the call is repeated.
    if (n < buf.size()) {
      buf.resize(n);
      return Narrow(buf);
    }
    buf.resize(buf.size() * 2);
  }
}

}  // namespace common::os
