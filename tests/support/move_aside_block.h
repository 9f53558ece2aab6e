#pragma once
// Keeps the self-update helper from moving a launcher executable aside for as
// long as the object lives: the helper's "locked target" case.
//
// Windows: the file is held open without FILE_SHARE_DELETE, as a program
// (an old launcher, a virus scanner) holding it does. Linux has no such lock
// and root may rename anything, so the move itself is made impossible: a
// non-empty folder stands at the backup name, and a file cannot be renamed
// over a folder, whoever asks.

#include <cstdint>
#include <string>

namespace testing_support {

class MoveAsideBlock {
 public:
  MoveAsideBlock(const std::string& target, const std::string& backup);
  ~MoveAsideBlock();
  MoveAsideBlock(const MoveAsideBlock&) = delete;
  MoveAsideBlock& operator=(const MoveAsideBlock&) = delete;

  // False when the block could not be set up.
  bool ok() const { return ok_; }

 private:
  intptr_t handle_ = -1;
  bool ok_ = false;
};

}  // namespace testing_support
