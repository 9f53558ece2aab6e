#include "launcher/state/patch_state.h"

#include <charconv>
#include <string_view>

namespace launcher {
namespace {

// to_chars never reads the locale: the GTK window sets the process's locale
// from the environment, where printf would write "1,5 MB" under es_ES.
std::string Fixed(double value, int decimals, std::string_view unit) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  if (ec != std::errc()) return "? " + std::string(unit);
  return std::string(buf, end) + " " + std::string(unit);
}

}  // namespace

std::string formatPatchBytes(int64_t bytes) {
  if (bytes < 0) bytes = 0;
  constexpr int64_t kKB = 1024, kMB = kKB * 1024, kGB = kMB * 1024;
  if (bytes >= kGB) return Fixed(static_cast<double>(bytes) / kGB, 2, "GB");
  if (bytes >= kMB) return Fixed(static_cast<double>(bytes) / kMB, 1, "MB");
  if (bytes < kKB) return std::to_string(bytes) + " B";
  return Fixed(static_cast<double>(bytes) / kKB, 1, "KB");
}

}  // namespace launcher
