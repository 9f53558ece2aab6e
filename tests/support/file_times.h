#pragma once
// Puts a file's modification time back, as `touch -r` does, for tests of
// what a check that trusts file times still catches.

#include <cstdint>
#include <string>

namespace testing_support {

// Sets path's modification time to modified (os::FileStamp ticks); false
// when the system refuses.
bool SetModifiedTime(const std::string& path, int64_t modified);

}  // namespace testing_support
