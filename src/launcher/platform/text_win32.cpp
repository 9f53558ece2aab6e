/*
 * Refuses any text with an embedded NUL before widening, since the NUL-terminated Windows string
 * would end there.
 */
#include "launcher/platform/text_win32.h"

#include "common/os/win32_text.h"

namespace launcher::platform {

std::optional<std::wstring> u16(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  return common::os::Widen(text);
}

}  // namespace launcher::platform
