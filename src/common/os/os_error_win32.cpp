/*
 * Turns Windows error codes into Error values. The text comes from FormatMessageW, from
 * winhttp.dll's table for WinHTTP codes, or from a built-in list when neither gives any. Codes
 * stay in the system category, except missing files and folders, which become the portable
 * no_such_file_or_directory. IsInUse walks the error's cause chain looking for sharing or lock
 * violations.
 */
#include <windows.h>
#include <winhttp.h>

#include "common/os/os_error.h"
#include "common/os/win32_text.h"

namespace common::os {
namespace {

// The texts of the usual WinHTTP errors, for systems whose winhttp.dll has
// no message table (Wine's).
const char* WinHttpFallbackText(int code) {
  switch (code) {
    case ERROR_WINHTTP_TIMEOUT: return "The operation timed out";
    case ERROR_WINHTTP_INVALID_URL: return "The URL is invalid";
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME: return "The URL does not use a recognized protocol";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return "The server name or address could not be resolved";
    case ERROR_WINHTTP_OPERATION_CANCELLED: return "The operation was canceled";
    case ERROR_WINHTTP_CANNOT_CONNECT:
      return "A connection with the server could not be established";
    case ERROR_WINHTTP_CONNECTION_ERROR:
      return "The connection with the server was terminated abnormally";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
      return "The server returned an invalid or unrecognized response";
    case ERROR_WINHTTP_SECURE_FAILURE: return "A security error occurred";
    case ERROR_WINHTTP_SECURE_INVALID_CA:
      return "The certificate authority is invalid or incorrect";
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
      return "The certificate's CN name does not match the passed value";
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
      return "The date in the certificate is invalid or has expired";
    default: return nullptr;
  }
}

}  // namespace

Error SystemError(std::string_view op, std::string_view path, int code) {
  wchar_t* buf = nullptr;
  DWORD flags =
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  // WinHTTP's texts live in its own DLL's message table, not the system's.
  HMODULE source = nullptr;
  // WinHTTP codes occupy WINHTTP_ERROR_BASE to WINHTTP_ERROR_BASE + 999; when the DLL is not
  // loaded, the lookup stays with the system table alone.
  if (code >= WINHTTP_ERROR_BASE && code <= WINHTTP_ERROR_BASE + 999) {
    source = GetModuleHandleW(L"winhttp.dll");
    if (source != nullptr) flags |= FORMAT_MESSAGE_FROM_HMODULE;
  }
  DWORD n = FormatMessageW(flags, source, static_cast<DWORD>(code),
                           /*dwLanguageId=*/0, reinterpret_cast<wchar_t*>(&buf), 0,
                           /*Arguments=*/nullptr);
  std::string reason;
  if (n > 0 && buf != nullptr) {
    reason = Narrow(std::wstring_view(buf, n));
    // The trailing line breaks and blanks that end the message text are trimmed, so the reason
    // fits after the colon on one line.
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                               reason.back() == ' ')) {
      reason.pop_back();
    }
  }
  if (buf != nullptr) LocalFree(buf);
  // An empty reason means no table had text; a WinHTTP code then gets its built-in text, and any
  // other code reads like "error 12345".
  if (reason.empty()) {
    const char* fallback = WinHttpFallbackText(code);
    reason = fallback != nullptr ? fallback : "error " + std::to_string(code);
  }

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

bool IsInUse(const Error& e) {
  for (const Error* at = &e; at != nullptr; at = at->cause()) {
    // Codes from other categories are skipped because their values are not Windows error numbers;
    // this includes the generic missing-file code made above.
    if (at->code().category() != std::system_category()) continue;
    const int code = at->code().value();
    if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) return true;
  }
  return false;
}

}  // namespace common::os
