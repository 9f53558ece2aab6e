/*
 * Holds the file by bind-mounting it over itself, and Release detaches that mount. A failed mount
 * leaves ok_ false, so nothing is released later.
 */
#include <sys/mount.h>

#include "support/file_in_use.h"

namespace testing_support {

FileInUse::FileInUse(const std::string& path) : path_(path) {
  ok_ = ::mount(path.c_str(), path.c_str(), /*filesystemtype=*/nullptr, MS_BIND,
                /*data=*/nullptr) == 0;
}

FileInUse::~FileInUse() { Release(); }

void FileInUse::Release() {
  if (ok_) ::umount2(path_.c_str(), MNT_DETACH);
  ok_ = false;
}

}  // namespace testing_support
