#include "launcher/ui/links.h"

#include <algorithm>
#include <cctype>

#include "common/base/text.h"
#include "common/base/url.h"

namespace launcher::ui {
namespace {

bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-' || c == '_';
}

bool IsAddressChar(char c) {
  return std::isxdigit(static_cast<unsigned char>(c)) != 0 || c == ':' || c == '.';
}

// A name of ASCII letters, digits, dots, hyphens and underscores, or the
// inside of a bracketed IPv6 literal (no zone).
bool IsOpenableHost(const common::url::URL& u) {
  std::string hostname = u.Hostname();
  if (hostname.empty()) return false;
  if (u.host.starts_with("[")) return std::ranges::all_of(hostname, IsAddressChar);
  return std::ranges::all_of(hostname, IsNameChar);
}

}  // namespace

std::string openableURL(std::string_view address) {
  std::string_view a = common::TrimSpace(address);
  // Anything a shell or browser might read differently is refused whole.
  for (char c : a) {
    auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F || c == '\\' || c == '"' || c == '<' || c == '>') return "";
  }
  auto parsed = common::url::Parse(a);
  if (!parsed) return "";
  const common::url::URL& u = *parsed;
  if (u.scheme != "http" && u.scheme != "https") return "";
  if (!u.opaque.empty() || u.user.has_value() || !IsOpenableHost(u)) return "";
  return std::string(a);
}

void openURL(WindowModel& w, std::string_view address) {
  if (common::TrimSpace(address).empty()) return;
  std::string url = openableURL(address);
  if (url.empty()) {
    w.ctx.log("WARNING: refused to open \"" + std::string(address) +
              "\": only http and https addresses with a host and no user information are opened");
    return;
  }
  w.shell.openExternal(url);
}

}  // namespace launcher::ui
