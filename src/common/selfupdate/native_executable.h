#pragma once
// The executable signature of this platform, which a downloaded launcher
// must carry: "MZ" on Windows (native_executable_win32), the ELF magic on
// Linux (native_executable_posix).

#include <string_view>

#include "common/base/error.h"

namespace common {

// The leading bytes of this platform's executables: "MZ" on Windows, the
// ELF magic on Linux.
std::string_view NativeExecutableSignature();

// The error for a file that does not start with that signature.
Error NotNativeExecutableError();

// Fails with NotNativeExecutableError unless the file at path starts with
// NativeExecutableSignature. A file that cannot be opened gives the open
// error instead.
Status CheckNativeExecutable(std::string_view path);

}  // namespace common
