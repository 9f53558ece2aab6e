/*
 * Protects a folder from new files. For a non-root user it clears the folder's write bits; as root
 * it sets the file system's immutable flag through ioctl. The destructor undoes whichever of the
 * two was applied.
 */
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/write_protect.h"

namespace testing_support {
namespace {

// Reads the folder's current flags and sets or clears only the immutable bit. It returns false if
// the folder cannot be opened or if either ioctl fails.
bool SetImmutable(const std::string& folder, bool on) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}

}  // namespace

WriteProtect::WriteProtect(std::string folder) : folder_(std::move(folder)) {
  if (::geteuid() != 0) {
    active_ = ::chmod(folder_.c_str(), 0555) == 0;
    if (!active_) reason_ = "chmod failed";
    return;
  }
  // Root ignores permission bits; the immutable flag stops root as well.
  immutable_ = active_ = SetImmutable(folder_, true);
  if (!active_) reason_ = "running as root on a file system without the immutable flag";
}

WriteProtect::~WriteProtect() {
  if (immutable_) {
    SetImmutable(folder_, false);
  } else if (active_) {
    ::chmod(folder_.c_str(), 0755);
  }
}

}  // namespace testing_support
