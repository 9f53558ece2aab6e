#pragma once
// Texts for Windows procedures.

#include <optional>
#include <string>
#include <string_view>

namespace launcher::platform {

// The UTF-16 form of a text, or nullopt when it holds a NUL character (which
// would cut it short).
std::optional<std::wstring> u16(std::string_view text);

}  // namespace launcher::platform
