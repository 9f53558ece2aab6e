/*
 * Implements File and the path helpers with POSIX descriptors. Every open goes through OpenWith,
 * which adds O_CLOEXEC, retries on EINTR and wraps the descriptor together with its path. Read,
 * Write and ReadFullAt loop around interrupted or partial system calls. Close clears handle_
 * before closing, so a second call returns at once. The whole-path operations each turn one call's
 * errno into an error that names the path.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "common/os/file.h"
#include "common/os/os_error.h"

namespace common::os {
namespace {

Result<File> OpenWith(std::string_view path, int flags, std::string_view op,
                      mode_t mode = 0644) {
  std::string p(path);
  int fd;
  do {
    // O_CLOEXEC closes the descriptor in any program this process executes.
    fd = ::open(p.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Fail(LastError(op, path));
  return File::FromHandle(fd, std::move(p));
}

}  // namespace

Result<File> File::OpenRead(std::string_view path) { return OpenWith(path, O_RDONLY, "open"); }

Result<File> File::OpenReadRegular(std::string_view path) {
  // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer. Reads
  // of a regular file never wait anyway, so the flag can stay.
  auto f = OpenWith(path, O_RDONLY | O_NONBLOCK, "open");
  if (!f) return f;
  struct stat st;
  // The type is checked on the opened descriptor, not on the path, so what is checked is exactly
  // what was opened.
  if (::fstat(static_cast<int>(f->handle_), &st) != 0) return Fail(LastError("stat", path));
  if (!S_ISREG(st.st_mode)) return Fail(NotRegularFileError("leer", path));
  return f;
}

Result<File> File::OpenAppend(std::string_view path) {
  return OpenWith(path, O_WRONLY | O_APPEND | O_CREAT, "open");
}

Result<File> File::Create(std::string_view path) {
  return OpenWith(path, O_WRONLY | O_CREAT | O_TRUNC, "open");
}

Result<File> File::CreatePrivate(std::string_view path) {
  // The mode is given at creation, so the content is never readable by
  // others, not even for a moment; the umask can only narrow it.
  return OpenWith(path, O_WRONLY | O_CREAT | O_EXCL, "open", 0600);
}

Result<uint64_t> File::Size() const {
  struct stat st;
  if (::fstat(static_cast<int>(handle_), &st) != 0) return Fail(LastError("stat", path_));
  return static_cast<uint64_t>(st.st_size);
}

Result<size_t> File::Read(char* buf, size_t n) {
  for (;;) {
    ssize_t r = ::read(static_cast<int>(handle_), buf, n);
    if (r >= 0) return static_cast<size_t>(r);
    if (errno != EINTR) return Fail(LastError("read", path_));
  }
}

Status File::ReadFullAt(uint64_t offset, char* buf, size_t n) {
  size_t done = 0;
  while (done < n) {
    // pread leaves the file position alone. If 10 bytes are asked and 6 come back, the next round
    // reads 4 at offset + 6.
    ssize_t r = ::pread(static_cast<int>(handle_), buf + done, n - done,
                        static_cast<off_t>(offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return Fail(LastError("read", path_));
    }
    // pread returning 0 before n bytes are in means the file ended early.
    if (r == 0) return Fail(Error("read " + path_ + ": unexpected end of file"));
    done += static_cast<size_t>(r);
  }
  return {};
}

Status File::Write(std::string_view data) {
  while (!data.empty()) {
    // write may take only part of data. The rest goes out in the next round, so success means
    // every byte was written.
    ssize_t r = ::write(static_cast<int>(handle_), data.data(), data.size());
    if (r < 0) {
      if (errno == EINTR) continue;
      return Fail(LastError("write", path_));
    }
    data.remove_prefix(static_cast<size_t>(r));
  }
  return {};
}

Status File::Sync() {
  if (::fsync(static_cast<int>(handle_)) != 0) return Fail(LastError("sync", path_));
  return {};
}

Status File::Close() {
  if (handle_ < 0) return {};
  int fd = static_cast<int>(handle_);
  handle_ = -1;
  // Not retried on EINTR: the descriptor is released either way.
  if (::close(fd) != 0) return Fail(LastError("close", path_));
  return {};
}

Status Rename(std::string_view from, std::string_view to) {
  if (::rename(std::string(from).c_str(), std::string(to).c_str()) != 0) {
    int code = errno;
    return Fail(SystemError("rename", std::string(from) + " " + std::string(to), code));
  }
  return {};
}

Status CopyPermissions(std::string_view from, std::string_view to) {
  struct stat st;
  if (::stat(std::string(from).c_str(), &st) != 0) return Fail(LastError("stat", from));
  // Only the permission, setuid, setgid and sticky bits are given; the file-type bits of st_mode
  // are masked off.
  if (::chmod(std::string(to).c_str(), st.st_mode & 07777) != 0) return Fail(LastError("chmod", to));
  return {};
}

Status TruncateFile(std::string_view path, uint64_t size) {
  if (::truncate(std::string(path).c_str(), static_cast<off_t>(size)) != 0) {
    return Fail(LastError("truncate", path));
  }
  return {};
}

Status Remove(std::string_view path) {
  if (::unlink(std::string(path).c_str()) != 0) return Fail(LastError("remove", path));
  return {};
}

bool Exists(std::string_view path) {
  struct stat st;
  return ::stat(std::string(path).c_str(), &st) == 0;
}

Result<std::string> ExecutablePath() {
  std::string buf(PATH_MAX, '\0');
  // readlink adds no terminating null. Its n bytes are the path, and the buffer is cut down to
  // them.
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  if (n < 0) return Fail(LastError("readlink", "/proc/self/exe"));
  buf.resize(static_cast<size_t>(n));
  return buf;
}

}  // namespace common::os
