/*
 * Recognises numeric launcher versions, turns them into lists of integers, and orders two version
 * texts. MatchesVersionPattern is the single gate for both IsLauncherVersionText and
 * parseNumericVersion. CompareLauncherVersions compares numeric versions part by part. When either
 * side is not numeric, it falls back to CompareLowered, which lower-cases one UTF-8 sequence at a
 * time and only as far as the first difference.
 */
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
    // The count goes up before the check, so a fifth group fails at once. An empty group, from a
    // leading, trailing or doubled dot, also fails.
    if (digits == 0 || ++groups > 4) return false;
    s.remove_prefix(digits);
    if (s.empty()) break;
    if (s[0] != '.') return false;
    s.remove_prefix(1);
  }
  // A lone number such as "7" reaches here with one group and is refused.
  return groups >= 2 && groups <= 4;
}

// UnicodeLower(a) compared with UnicodeLower(b), byte by byte, lowering only
// as far as the first difference: a minimum version is compared on every
// repaint and may be megabytes long.
int CompareLowered(std::string_view a, std::string_view b) {
  std::string la, lb;
  size_t ia = 0, ib = 0;
  auto lowerNext = [](std::string_view s, size_t& i, std::string& out) {
    size_t len = 0;
    // DecodeUtf8 is used only for the length of the next sequence, so each step lowers one whole
    // character. The lowered bytes can differ in length from the input, which is why pos in la and
    // lb is tracked apart from ia and ib.
    DecodeUtf8(s.substr(i), &len);
    out += UnicodeLower(s.substr(i, len));
    i += len;
  };
  for (size_t pos = 0;; ++pos) {
    while (la.size() <= pos && ia < a.size()) lowerNext(a, ia, la);
    while (lb.size() <= pos && ib < b.size()) lowerNext(b, ib, lb);
    const bool endA = la.size() <= pos, endB = lb.size() <= pos;
    // A text that runs out first is the smaller one, so "abc" comes before "abcd".
    if (endA || endB) return endA == endB ? 0 : (endA ? -1 : 1);
    const auto x = static_cast<unsigned char>(la[pos]), y = static_cast<unsigned char>(lb[pos]);
    if (x != y) return x < y ? -1 : 1;
  }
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
    // The pattern already allows only digits, so from_chars can fail here only when a part
    // overflows int64_t, such as a twenty-digit number.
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
  // Lower-casing changes no white space, so trimming first is the same.
  return CompareLowered(TrimSpace(left), TrimSpace(right));
}

}  // namespace common
