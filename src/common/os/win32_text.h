#pragma once
// UTF-8 <-> UTF-16 at the Win32 edge. Included by *_win32 files only.

#include <string>
#include <string_view>

namespace common::os {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

}  // namespace common::os
