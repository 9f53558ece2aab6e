#pragma once
// UTF-8 text <-> std::filesystem::path. A path built from a plain std::string
// would be read in the ANSI code page on Windows; char8_t text is UTF-8 on
// every platform.

#include <filesystem>
#include <string>
#include <string_view>

namespace common::os {

inline std::filesystem::path PathFromUtf8(std::string_view s) {
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(s.data()), s.size()));
}

inline std::string PathToUtf8(const std::filesystem::path& p) {
  std::u8string s = p.u8string();
  return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}

}  // namespace common::os
