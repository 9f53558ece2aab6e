#pragma once
// Whether a file is still held open, to show that an operation closed what
// it wrote.

#include <string>

namespace testing_support {

// True when no handle to the file at path is open: on Linux none of this
// process's descriptors; on Windows no handle of any process (an exclusive
// open succeeds).
bool NoOpenHandle(const std::string& path);

}  // namespace testing_support
