#include <sys/stat.h>

#include "common/os/file.h"
#include "common/os/path.h"
#include "support/move_aside_block.h"

namespace testing_support {

MoveAsideBlock::MoveAsideBlock(const std::string& /*target*/, const std::string& backup) {
  // The helper removes files at the backup name but never folders.
  ok_ = ::mkdir(backup.c_str(), 0755) == 0 &&
        common::os::File::Create(common::os::JoinPath(backup, "keep")).has_value();
}

// The folder goes with the test's temporary folder.
MoveAsideBlock::~MoveAsideBlock() = default;

}  // namespace testing_support
