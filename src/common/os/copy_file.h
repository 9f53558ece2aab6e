#pragma once
// A program file copied byte for byte: the self-update's helper copy.

#include <string_view>

#include "common/base/error.h"

namespace common::os {

// Copies source to target through a fixed buffer, creating or truncating
// target, and makes it a program file (0755 on POSIX). A failed copy removes
// the partial target. Errors are the file calls' own.
Status CopyFileExact(std::string_view source, std::string_view target);

}  // namespace common::os
