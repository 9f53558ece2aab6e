/*
 * Holds the target open for the object's life; leaving FILE_SHARE_DELETE out of the share mode
 * makes a rename of it fail while the handle stays open.
 */
#include <windows.h>

#include "common/os/win32_text.h"
#include "support/move_aside_block.h"

namespace testing_support {

MoveAsideBlock::MoveAsideBlock(const std::string& target, const std::string& /*backup*/) {
  HANDLE h = CreateFileW(common::os::Widen(target).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, /*lpSecurityAttributes=*/nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, /*hTemplateFile=*/nullptr);
  ok_ = h != INVALID_HANDLE_VALUE;
  if (ok_) handle_ = reinterpret_cast<intptr_t>(h);
}

MoveAsideBlock::~MoveAsideBlock() {
  // Only a handle that actually opened is closed.
  if (ok_) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

}  // namespace testing_support
