/*
 * Uses the wide Win32 environment calls on Widen-ed names and values; a null value pointer removes
 * the variable.
 */
#include <windows.h>

#include "common/os/win32_text.h"
#include "support/scoped_env.h"

namespace testing_support {

// The process environment block, which is what the program under test reads.
void SetEnvVar(const std::string& name, const std::optional<std::string>& value) {
  std::wstring wide_name = common::os::Widen(name);
  if (value.has_value()) {
    SetEnvironmentVariableW(wide_name.c_str(), common::os::Widen(*value).c_str());
  } else {
    SetEnvironmentVariableW(wide_name.c_str(), nullptr);
  }
}

std::optional<std::string> GetEnvVar(const std::string& name) {
  std::wstring wide_name = common::os::Widen(name);
  // With no buffer, the call returns the length needed, terminator included, or 0 when the
  // variable is not set.
  DWORD n = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (n == 0) return std::nullopt;
  std::wstring value(n, L'\0');
  n = GetEnvironmentVariableW(wide_name.c_str(), value.data(), n);
  // The second call's result excludes the terminator, so resizing drops it.
  value.resize(n);
  return common::os::Narrow(value);
}

}  // namespace testing_support
