#include "launcher/state/patch_state.h"

#include <cstdio>

namespace launcher {
namespace {

// The launcher never calls setlocale, so printf keeps the "C" locale and
// prints a point as the decimal separator.
std::string Fixed(const char* format, double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

}  // namespace

std::string formatPatchBytes(int64_t bytes) {
  if (bytes < 0) bytes = 0;
  constexpr int64_t kKB = 1024, kMB = kKB * 1024, kGB = kMB * 1024;
  if (bytes >= kGB) return Fixed("%.2f GB", static_cast<double>(bytes) / kGB);
  if (bytes >= kMB) return Fixed("%.1f MB", static_cast<double>(bytes) / kMB);
  if (bytes < kKB) return std::to_string(bytes) + " B";
  return Fixed("%.1f KB", static_cast<double>(bytes) / kKB);
}

}  // namespace launcher
