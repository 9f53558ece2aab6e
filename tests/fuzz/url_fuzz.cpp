// URL parsing and serialisation, reference resolution and queries. The first
// line is a URL, the rest a reference resolved against it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/base/url.h"
#include "fuzz_check.h"
#include "split.h"

namespace {

namespace url = common::url;

bool SameURL(const url::URL& a, const url::URL& b) {
  bool same_user = a.user.has_value() == b.user.has_value() &&
                   (!a.user || (a.user->username == b.user->username &&
                                a.user->password == b.user->password &&
                                a.user->password_set == b.user->password_set));
  return same_user && a.scheme == b.scheme && a.opaque == b.opaque && a.host == b.host &&
         a.path == b.path && a.EscapedPath() == b.EscapedPath() && a.raw_query == b.raw_query &&
         a.force_query == b.force_query && a.fragment == b.fragment &&
         a.EscapedFragment() == b.EscapedFragment() && a.String() == b.String();
}

// Parse, then String, then Parse gives the same URL.
void CheckRoundTrip(std::string_view raw, const url::URL& u) {
  std::string text = u.String();
  auto again = url::Parse(text);
  FUZZ_CHECK(again.has_value(), "the serialised URL does not parse", raw, text);
  FUZZ_CHECK(SameURL(u, *again), "the serialised URL parses differently", raw, text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto parts = fuzz::SplitInput(data, size, 2);
  std::string_view whole(reinterpret_cast<const char*>(data), size);

  if (auto u = url::Parse(whole)) CheckRoundTrip(whole, *u);
  if (auto u = url::ParseRequestURI(whole)) {
    // "*" is the asterisk form of a request target.
    FUZZ_CHECK(u->IsAbs() || whole.starts_with("/") || whole == "*",
               "a relative request URI was accepted", whole);
  }
  std::string redacted = url::RedactedURL(whole);
  if (!url::Parse(whole)) FUZZ_CHECK(redacted == whole, "an unparsed address was changed", whole);

  auto base = url::Parse(parts[0]);
  auto ref = url::Parse(parts[1]);
  if (base && ref) {
    url::URL resolved = base->ResolveReference(*ref);
    if (ref->IsAbs()) {
      FUZZ_CHECK(resolved.scheme == ref->scheme, "an absolute reference lost its scheme",
                 parts[1]);
    }
    CheckRoundTrip(parts[1], resolved);
  }

  // A query survives encoding: parse, encode, parse gives the same values.
  url::Values q = url::ParseQuery(parts[1]);
  std::string encoded = url::EncodeQuery(q);
  FUZZ_CHECK(url::ParseQuery(encoded) == q, "an encoded query parses differently", parts[1],
             encoded);
  auto unescaped = url::QueryUnescape(url::QueryEscape(parts[0]));
  FUZZ_CHECK(unescaped && *unescaped == parts[0], "query escaping does not round-trip", parts[0]);
  return 0;
}
