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

}  // namespace common::os
