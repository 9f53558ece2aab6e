#pragma once
// Holds a file in use for as long as the object lives, as a running game
// holds its data files, so that moving it aside fails with the system's
// "in use" error (common::os::IsInUse).
//
// Windows: the file is held open for reading without FILE_SHARE_DELETE, as
// a game opens its data; any rename then fails with a sharing violation.
// Linux renames open files freely; there the file is made a mount point of
// itself (a bind mount), which rename refuses with EBUSY. That needs the
// right to mount: without it ok() is false and the caller skips.

#include <cstdint>
#include <string>

namespace testing_support {

class FileInUse {
 public:
  explicit FileInUse(const std::string& path);
  ~FileInUse();
  FileInUse(const FileInUse&) = delete;
  FileInUse& operator=(const FileInUse&) = delete;

  // False when the file could not be held.
  bool ok() const { return ok_; }
  // Lets go of the file before the end of the scope.
  void Release();

 private:
  std::string path_;
  intptr_t handle_ = -1;
  bool ok_ = false;
};

}  // namespace testing_support
