/*
 * Builds absolute CMS URLs from published endpoints and links. ResolvePatchEndpoint keeps absolute
 * endpoints as they are. It moves single-slash paths onto the base URL's host, after stripping a
 * trailing /api/v1/launcher from the base path. Everything else goes to ResolveLink, which
 * resolves against the root of the base site.
 */
#include "common/cms/endpoint.h"

#include "common/base/text.h"
#include "common/base/url.h"

namespace common {
namespace {

constexpr std::string_view kLauncherAPIPath = "/api/v1/launcher";

void DropQueryAndFragment(url::URL& u) {
  // Clearing force_query as well stops String() from writing a bare "?" carried over from the
  // base.
  u.force_query = false;
  u.raw_query.clear();
  u.fragment.clear();
  u.raw_fragment.clear();
}

}  // namespace

std::string ResolvePatchEndpoint(std::string_view base, std::string_view endpoint) {
  std::string_view trimmed = TrimSpace(endpoint);
  if (trimmed.empty()) return "";
  if (auto u = url::Parse(trimmed); u && u->IsAbs()) return u->String();

  if (trimmed.starts_with("/") && !trimmed.starts_with("//")) {
    auto b = url::Parse(TrimSpace(base));
    if (b && !b->scheme.empty() && !b->host.empty()) {
      std::string_view path = b->path;
      if (path.ends_with("/")) path.remove_suffix(1);
      std::string_view prefix;
      if (path.size() >= kLauncherAPIPath.size() &&
          AsciiLower(path.substr(path.size() - kLauncherAPIPath.size())) == kLauncherAPIPath) {
        prefix = path.substr(0, path.size() - kLauncherAPIPath.size());
      }
      while (prefix.ends_with("/")) prefix.remove_suffix(1);
      // The endpoint is a path as written: a "?" in it is part of the path
      // and gets escaped, it does not start a query.
      b->path = std::string(prefix) + std::string(trimmed);
      // Clearing raw_path makes String() escape the new path itself instead of reusing the base's
      // spelling.
      b->raw_path.clear();
      DropQueryAndFragment(*b);
      return b->String();
    }
  }
  return ResolveLink(base, trimmed);
}

std::string ResolveLink(std::string_view base, std::string_view link) {
  std::string_view trimmed = TrimSpace(link);
  if (trimmed.empty()) return "";
  auto ref = url::Parse(trimmed);
  if (!ref) return std::string(trimmed);
  if (ref->IsAbs()) return ref->String();
  auto b = url::Parse(base);
  if (!b) return std::string(trimmed);
  // With the path reset to "/", a relative link such as "news/1" resolves to "/news/1" instead of
  // landing beside the CMS path.
  b->path = "/";
  b->raw_path.clear();
  DropQueryAndFragment(*b);
  return b->ResolveReference(*ref).String();
}

}  // namespace common
