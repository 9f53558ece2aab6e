#pragma once
// Turning addresses published by the CMS into absolute URLs. Neither function
// fails: when nothing better can be done the input comes back.

#include <string>
#include <string_view>

namespace common {

// An endpoint of the CMS (patch manifest, patch files, update manifest,
// access document) as an absolute URL, or empty text for an empty endpoint.
// An absolute endpoint is kept; a path starting with one "/" goes to the
// CMS host, below the prefix in front of a base path ending in
// "/api/v1/launcher" (so an installation under /sub keeps /sub); anything
// else is resolved like a link.
std::string ResolvePatchEndpoint(std::string_view base, std::string_view endpoint);

// A link published by the CMS (website, web shop, post) as an absolute URL.
// Relative links resolve against the root of the base's site, never against
// the CMS path. A link that cannot be parsed comes back trimmed; an empty one
// gives empty text.
std::string ResolveLink(std::string_view base, std::string_view link);

}  // namespace common
