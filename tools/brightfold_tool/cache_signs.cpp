#include "cache_signs.h"

#include <charconv>
#include <optional>
#include <string_view>

#include "common/base/format.h"
#include "common/base/text.h"

namespace tool {
namespace {

using common::Sprintf;

// A whole number of seconds as a header writes it, or nullopt.
std::optional<int64_t> Seconds(std::string_view text) {
  text = common::TrimSpace(text);
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    text = text.substr(1, text.size() - 2);
  }
  int64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size() || n < 0) return std::nullopt;
  return n;
}

// The pieces of a header value between commas and semicolons, trimmed.
std::vector<std::string_view> Items(std::string_view value) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (size_t i = 0; i <= value.size(); ++i) {
    if (i == value.size() || value[i] == ',' || value[i] == ';') {
      std::string_view item = common::TrimSpace(value.substr(start, i - start));
      if (!item.empty()) out.push_back(item);
      start = i + 1;
    }
  }
  return out;
}

bool IsCacheStatusName(std::string_view name) {
  const std::string lower = common::AsciiLower(name);
  return lower != "cache-control" &&
         (lower.ends_with("cache") || lower.ends_with("cache-status") ||
          lower.ends_with("cache-lookup"));
}

// "HIT", "TCP_HIT", "Hit from edge", "edge; hit", "STALE": the cache answered
// from its copy. A parameter ("fwd=stale") describes a request the cache
// forwarded, so only bare words count.
bool SaysFromCache(std::string_view value) {
  for (std::string_view item : Items(value)) {
    if (item.find('=') != std::string_view::npos) continue;
    const std::string lower = common::AsciiLower(item);
    size_t i = 0;
    while (i < lower.size()) {
      while (i < lower.size() && !(lower[i] >= 'a' && lower[i] <= 'z')) ++i;
      size_t start = i;
      while (i < lower.size() && lower[i] >= 'a' && lower[i] <= 'z') ++i;
      std::string_view word = std::string_view(lower).substr(start, i - start);
      if (word == "hit" || word == "stale" || word == "updating") return true;
    }
  }
  return false;
}

// How long Cache-Control lets a shared cache serve the answer without asking
// the host, or nullopt when it says nothing of that or forbids it.
std::optional<int64_t> SharedLifetime(const std::string& cache_control) {
  std::optional<int64_t> max_age, s_maxage;
  for (std::string_view item : Items(cache_control)) {
    const size_t eq = item.find('=');
    const std::string name = common::AsciiLower(common::TrimSpace(item.substr(0, eq)));
    if (eq == std::string_view::npos) {
      // With a field name after them these only concern that field.
      if (name == "no-store" || name == "no-cache" || name == "private") return std::nullopt;
      continue;
    }
    if (name == "max-age") max_age = Seconds(item.substr(eq + 1));
    if (name == "s-maxage") s_maxage = Seconds(item.substr(eq + 1));
  }
  return s_maxage ? s_maxage : max_age;
}

}  // namespace

std::vector<std::string> SharedCacheSigns(const common::http::ResponseHead& head,
                                          int64_t refresh_seconds) {
  std::vector<std::string> out;
  std::string cache_control;
  for (const common::http::Header& h : head.headers) {
    if (common::EqualFoldAscii(h.name, "Age")) {
      if (auto age = Seconds(h.value); age && *age > 0) out.push_back(h.name + ": " + h.value);
    } else if (common::EqualFoldAscii(h.name, "Cache-Control")) {
      cache_control += (cache_control.empty() ? "" : ", ") + h.value;
    } else if (IsCacheStatusName(h.name) && SaysFromCache(h.value)) {
      out.push_back(h.name + ": " + h.value);
    }
  }
  if (auto lifetime = SharedLifetime(cache_control); lifetime && *lifetime > refresh_seconds) {
    out.push_back(Sprintf("Cache-Control: %s (a cache may keep it %d s, longer than the %d s "
                          "between two fetches)",
                          cache_control, *lifetime, refresh_seconds));
  }
  return out;
}

}  // namespace tool
