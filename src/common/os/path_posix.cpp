#include "common/os/path.h"

namespace common::os {

char PathSeparator() { return '/'; }
bool IsPathSeparator(char c) { return c == '/'; }

}  // namespace common::os
