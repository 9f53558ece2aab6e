#pragma once
// URLs: parsing, serialisation, RFC 3986 reference resolution, and the
// escaping rules of paths, queries and fragments.
//
// A parsed URL keeps the decoded path and, when the original spelling differs
// from the default escaping, that spelling (RawPath), so that re-serialising
// an address reproduces what was published.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/error.h"

namespace common::url {

struct Userinfo {
  std::string username;
  std::string password;
  bool password_set = false;
};

struct URL {
  std::string scheme;  // lower-cased by the parser
  std::string opaque;  // "mailto:x" keeps "x" here
  std::optional<Userinfo> user;
  std::string host;      // host or host:port
  std::string path;      // decoded
  std::string raw_path;  // original escaped spelling, or empty for the default
  bool omit_host = false;    // "scheme:/path": no empty authority is printed
  bool force_query = false;  // "?" with an empty query
  std::string raw_query;     // without the "?"
  std::string fragment;      // decoded, without the "#"
  std::string raw_fragment;

  // Sets path from an escaped spelling. Fails on a malformed %-escape.
  Status SetPath(std::string_view escaped);
  // The path as serialised: raw_path when it is a valid spelling of path,
  // otherwise path with the default path escaping ("?" and others encoded).
  // With no authority written before it, a leading "//" is written "/%2F",
  // and without a scheme either, a colon of the first segment "%3A".
  std::string EscapedPath() const;
  std::string EscapedFragment() const;
  // The whole URL as text.
  std::string String() const;
  // String() with a password replaced by "xxxxx", for messages and logs.
  std::string Redacted() const;
  // The host without a port (and without the brackets of an IPv6 literal).
  std::string Hostname() const;
  bool IsAbs() const { return !scheme.empty(); }

  // ref resolved against this URL (RFC 3986 section 5.2).
  URL ResolveReference(const URL& ref) const;
};

// Parses an absolute or relative URL, with an optional "#fragment".
Result<URL> Parse(std::string_view raw);

// Parses an absolute URI or an absolute path as received in an HTTP request:
// no fragment, and a relative reference is refused.
Result<URL> ParseRequestURI(std::string_view raw);

// Escapes text for use as one path segment ("/" is encoded).
std::string PathEscape(std::string_view s);
// Escapes text for use in a query ("+" for a space).
std::string QueryEscape(std::string_view s);
Result<std::string> QueryUnescape(std::string_view s);

// A parsed query: each key with its values in order; keys iterate sorted.
using Values = std::map<std::string, std::vector<std::string>>;

// raw with a password in it replaced by "xxxxx" (as URL::Redacted), or raw
// unchanged when it does not parse: the form of an address in messages.
std::string RedactedURL(std::string_view raw);

// Parses a query. Malformed pairs (a bad escape, a semicolon) are skipped.
Values ParseQuery(std::string_view query);

// "k=v&k2=v2", sorted by key, each part query-escaped.
std::string EncodeQuery(const Values& values);

}  // namespace common::url
