#include "common/selfupdate/launcher_build.h"

#include <cstdint>

#include "common/base/version.h"

namespace common {
namespace {

uint32_t ReadLE32(std::string_view bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

}  // namespace

ExecutableKind DetectExecutableKind(std::string_view bytes) {
  if (bytes.starts_with("\x7F" "ELF")) return ExecutableKind::kLinux;
  // e_lfanew, at 0x3C, gives where the PE signature is.
  if (bytes.starts_with("MZ") && bytes.size() >= 0x40) {
    uint32_t pe = ReadLE32(bytes, 0x3C);
    if (pe <= bytes.size() - 4 && bytes.substr(pe, 4) == std::string_view("PE\0\0", 4)) {
      return ExecutableKind::kWindows;
    }
  }
  return ExecutableKind::kNone;
}

std::string_view ExecutableKindName(ExecutableKind kind) {
  switch (kind) {
    case ExecutableKind::kWindows:
      return "PE (Windows)";
    case ExecutableKind::kLinux:
      return "ELF (Linux)";
    case ExecutableKind::kNone:
      break;
  }
  return "not an executable";
}

std::optional<std::string> LauncherBuildVersion(std::string_view bytes) {
  // The marker text itself appears in every program that searches for it
  // (followed by its NUL): only a version behind it counts.
  for (size_t at = bytes.find(kLauncherVersionMarker); at != std::string_view::npos;
       at = bytes.find(kLauncherVersionMarker, at + 1)) {
    std::string_view rest = bytes.substr(at + kLauncherVersionMarker.size());
    size_t end = rest.find('\0');
    if (end == std::string_view::npos || end == 0 || end > 64) continue;
    std::string_view version = rest.substr(0, end);
    if (IsLauncherVersionText(version)) return std::string(version);
  }
  return std::nullopt;
}

}  // namespace common
