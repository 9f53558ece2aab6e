/*
 * Holds the file through a read handle opened without delete sharing. Release closes the handle
 * once and clears ok_, so the destructor's call after an earlier Release does nothing.
 */
#include <windows.h>

#include "common/os/win32_text.h"
#include "support/file_in_use.h"

namespace testing_support {

FileInUse::FileInUse(const std::string& path) : path_(path) {
  HANDLE h = CreateFileW(common::os::Widen(path).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, /*lpSecurityAttributes=*/nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, /*hTemplateFile=*/nullptr);
  ok_ = h != INVALID_HANDLE_VALUE;
  if (ok_) handle_ = reinterpret_cast<intptr_t>(h);
}

FileInUse::~FileInUse() { Release(); }

void FileInUse::Release() {
  if (ok_) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  ok_ = false;
}

}  // namespace testing_support
