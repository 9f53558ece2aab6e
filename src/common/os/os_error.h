#pragma once
// Turns the platform's error codes into Error values. One implementation per
// platform (os_error_posix.cpp, os_error_win32.cpp).

#include <string_view>

#include "common/base/error.h"

namespace common::os {

// "<op> <path>: <reason>" for the calling thread's last system error
// (errno on POSIX, GetLastError on Windows).
Error LastError(std::string_view op, std::string_view path);

// The same for an explicit system code.
Error SystemError(std::string_view op, std::string_view path, int code);

// True when e, or an error in its chain, is the system saying that a file is
// in use by another program: on Windows a sharing or lock violation (a
// handle opened without the sharing the operation needs, a locked range); on
// POSIX EBUSY or ETXTBSY. What the other program holds is released when it
// closes the file, so the same operation may succeed later.
bool IsInUse(const Error& e);

}  // namespace common::os
