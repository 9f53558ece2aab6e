#include "common/base/version.h"

#include <algorithm>
#include <charconv>

#include "common/base/text.h"

namespace common {
namespace {

// The version pattern ^[vV]?[0-9]+(?:\.[0-9]+){1,3}$, matched by hand.
bool MatchesVersionPattern(std::string_view s) {
  if (!s.empty() && (s[0] == 'v' || s[0] == 'V')) s.remove_prefix(1);
  int groups = 0;
  for (;;) {
    size_t digits = 0;
    while (digits < s.size() && s[digits] >= '0' && s[digits] <= '9') ++digits;
    if (digits == 0) return false;
    ++groups;
    s.remove_prefix(digits);
    if (s.empty()) break;
    if (s[0] != '.') return false;
    s.remove_prefix(1);
  }
  return groups >= 2 && groups <= 4;
}

}  // namespace

std::string LauncherUserAgent() {
  return "Brightfold-Native-Launcher/" + std::string(LauncherVersion);
}

bool IsLauncherVersionText(std::string_view text) {
  return MatchesVersionPattern(TrimSpace(text));
}

std::optional<std::vector<int64_t>> parseNumericVersion(std::string_view text) {
  std::string_view s = TrimSpace(text);
  if (!MatchesVersionPattern(s)) return std::nullopt;
  if (s.starts_with('v')) s.remove_prefix(1);
  if (s.starts_with('V')) s.remove_prefix(1);
  std::vector<int64_t> parts;
  for (;;) {
    size_t dot = s.find('.');
    std::string_view piece = s.substr(0, dot);
    int64_t n = 0;
    auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), n);
    if (ec != std::errc() || ptr != piece.data() + piece.size()) return std::nullopt;
    parts.push_back(n);
    if (dot == std::string_view::npos) break;
    s.remove_prefix(dot + 1);
  }
  return parts;
}

int CompareLauncherVersions(std::string_view left, std::string_view right) {
  auto l = parseNumericVersion(left);
  auto r = parseNumericVersion(right);
  if (l && r) {
    size_t n = std::max(l->size(), r->size());
    for (size_t i = 0; i < n; ++i) {
      int64_t a = i < l->size() ? (*l)[i] : 0;
      int64_t b = i < r->size() ? (*r)[i] : 0;
      if (a < b) return -1;
      if (a > b) return 1;
    }
    return 0;
  }
  std::string a(TrimSpace(UnicodeLower(left)));
  std::string b(TrimSpace(UnicodeLower(right)));
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace common
