#include <windows.h>

#include "common/os/os_error.h"
#include "common/os/win32_text.h"

namespace common::os {

Error SystemError(std::string_view op, std::string_view path, int code) {
  wchar_t* buf = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           /*lpSource=*/nullptr, static_cast<DWORD>(code),
                           /*dwLanguageId=*/0, reinterpret_cast<wchar_t*>(&buf), 0,
                           /*Arguments=*/nullptr);
  std::string reason;
  if (n > 0 && buf != nullptr) {
    reason = Narrow(std::wstring_view(buf, n));
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                               reason.back() == ' ')) {
      reason.pop_back();
    }
  }
  if (buf != nullptr) LocalFree(buf);
  if (reason.empty()) reason = "error " + std::to_string(code);

  std::string text(op);
  if (!path.empty()) {
    text += ' ';
    text += path;
  }
  text += ": " + reason;
  std::error_code ec(code, std::system_category());
  // Callers test for a missing file portably.
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
    ec = std::make_error_code(std::errc::no_such_file_or_directory);
  }
  return Error(std::move(text), nullptr, ec);
}

Error LastError(std::string_view op, std::string_view path) {
  return SystemError(op, path, static_cast<int>(GetLastError()));
}

}  // namespace common::os
