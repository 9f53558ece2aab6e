/*
 * Builds POSIX error values: the message joins op, the optional path and strerror's text, and the
 * code keeps errno in the generic category so IsInUse can compare it with std::errc values.
 */
#include <cerrno>
#include <cstring>

#include "common/os/os_error.h"

namespace common::os {

Error SystemError(std::string_view op, std::string_view path, int code) {
  std::string text(op);
  if (!path.empty()) {
    text += ' ';
    text += path;
  }
  text += ": ";
  text += std::strerror(code);
  return Error(std::move(text), nullptr, std::error_code(code, std::generic_category()));
}

Error LastError(std::string_view op, std::string_view path) {
  return SystemError(op, path, errno);
}

bool IsInUse(const Error& e) {
  for (const Error* at = &e; at != nullptr; at = at->cause()) {
    if (at->code() == std::errc::device_or_resource_busy ||
        at->code() == std::errc::text_file_busy) {
      return true;
    }
  }
  return false;
}

}  // namespace common::os
