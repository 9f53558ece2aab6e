#include "support/write_protect.h"

namespace testing_support {

// Folder write protection needs an ACL, which Wine does not enforce, so the
// Windows run of these tests skips the check.
WriteProtect::WriteProtect(std::string folder) : folder_(std::move(folder)) {
  reason_ = "folder write protection is not available on this platform's test run";
}

WriteProtect::~WriteProtect() = default;

}  // namespace testing_support
