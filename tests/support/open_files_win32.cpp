/*
 * Tries an exclusive open (share mode 0): a sharing violation means some handle is open, while
 * success or any other failure, such as a missing file, reports none.
 */
#include <windows.h>

#include "common/os/win32_text.h"
#include "support/open_files.h"

namespace testing_support {

bool NoOpenHandle(const std::string& path) {
  HANDLE h = CreateFileW(common::os::Widen(path).c_str(), GENERIC_READ, /*dwShareMode=*/0,
                         /*lpSecurityAttributes=*/nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         /*hTemplateFile=*/nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError() != ERROR_SHARING_VIOLATION;
  CloseHandle(h);
  return true;
}

}  // namespace testing_support
