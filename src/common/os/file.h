#pragma once
// Files, behind the platform seam. Paths are UTF-8 text on every platform
// (converted to UTF-16 at the Win32 edge). Errors read like
// "open <path>: <the system's reason>" and keep the system's code.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/base/error.h"

namespace common::os {

// An open file; closed when destroyed. Move-only.
class File {
 public:
  // Opens an existing file for reading.
  static Result<File> OpenRead(std::string_view path);
  // Opens an existing file for reading only when it is a regular file (a
  // link is followed): a folder, FIFO, device or socket there gives
  // NotRegularFileError("leer", path), without waiting on it as an open for
  // reading would on a FIFO that has no writer.
  static Result<File> OpenReadRegular(std::string_view path);
  // Opens for appending, creating the file (mode 0644) if missing. Every write
  // lands whole at the end of the file, even with other writers.
  static Result<File> OpenAppend(std::string_view path);
  // Creates or truncates the file (mode 0644) for writing.
  static Result<File> Create(std::string_view path);
  // Creates a new file for writing that only its owner may read (mode 0600
  // on POSIX; Windows' default rights of the user's folders). Fails when
  // something exists at path, so a secret is never written over another.
  static Result<File> CreatePrivate(std::string_view path);

  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  Result<uint64_t> Size() const;
  // Reads up to n bytes at the current position; 0 at the end of the file.
  Result<size_t> Read(char* buf, size_t n);
  // Reads exactly n bytes at offset; a short read is an error.
  Status ReadFullAt(uint64_t offset, char* buf, size_t n);
  // Writes all of data in one system call where the platform allows.
  Status Write(std::string_view data);
  // Flushes the file's data to stable storage.
  Status Sync();
  // Closes the file, reporting a failure to do so. Safe to call twice.
  Status Close();

  const std::string& path() const { return path_; }

  // Takes ownership of a platform handle (a descriptor on POSIX, a HANDLE on
  // Windows). For the platform files only.
  static File FromHandle(intptr_t handle, std::string path) { return File(handle, std::move(path)); }

 private:
  File(intptr_t handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  intptr_t handle_;
  std::string path_;
  bool append_ = false;  // opened by OpenAppend
};

// The whole content of a file.
Result<std::string> ReadFile(std::string_view path);

// The whole content of a regular file (File::OpenReadRegular): for the
// launcher's own files, where anything else is as good as absent.
Result<std::string> ReadRegularFile(std::string_view path);

// "no se puede <verb> <path>: no es un archivo normal": where a regular file
// is read or replaced, something else is. Not IsNotFound().
Error NotRegularFileError(std::string_view verb, std::string_view path);

// Makes room at path for a file of the launcher's own where a folder stands
// (one that a manifest using the name as a folder left, say): an empty
// folder is removed (true); a folder with something in it stays as it is,
// and is "hay una carpeta en <path>, donde el launcher guarda un archivo
// propio; bórrala o cámbiale el nombre". Anything else at path, or nothing,
// is left alone (false). A link to a folder is not a folder here.
Result<bool> RemoveFolderInTheWay(std::string_view path);

// Replaces path's content with data through a temporary file in the same
// folder (synced, then renamed over path), so readers see either the old or
// the new content, never a mix. An existing file's permission bits are kept.
// The temporary file is removed on failure. When path exists and is not a
// regular file (a folder, a link, a FIFO, a device, a socket), nothing is
// written: NotRegularFileError("escribir", path).
Status WriteFileAtomic(std::string_view path, std::string_view data);

// Gives to the permission bits of from (POSIX); nothing on Windows, where
// the rename keeps what matters.
Status CopyPermissions(std::string_view from, std::string_view to);

// Cuts an existing file down to size bytes (size must not exceed its
// length), so an append continues right after them.
Status TruncateFile(std::string_view path, uint64_t size);

// Renames from to to, replacing an existing to.
Status Rename(std::string_view from, std::string_view to);

// Removes a file. Removing a missing file is an error that IsNotFound().
Status Remove(std::string_view path);

// True when something exists at path.
bool Exists(std::string_view path);

// The full path of the running executable.
Result<std::string> ExecutablePath();

}  // namespace common::os
