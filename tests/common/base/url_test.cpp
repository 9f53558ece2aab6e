/*
 * Checks URL parsing and writing: Parse splits text into a lower-cased scheme, a host that keeps
 * its case and port, a decoded path and a raw query, and String writes it back keeping the
 * original escapes while they are still valid. ParseRequestURI, the escape helpers and query
 * encoding are checked alongside.
 */
#include "common/base/url.h"

#include <gtest/gtest.h>

namespace common::url {
namespace {

// The %2F case shows the decoded path holding a slash while String keeps the escape; once a byte
// such as \xC6 needs escaping, String escapes again from the decoded path, writing the second
// slash of //b as %2F and the colon of :0 as %3A.
TEST(URLParseTest, RoundTripsAndParts) {
  struct Case {
    const char* in;
    const char* scheme;
    const char* host;
    const char* path;
    const char* query;
    const char* out;
  };
  const Case cases[] = {
      {"https://host/api/v1/launcher", "https", "host", "/api/v1/launcher", "",
       "https://host/api/v1/launcher"},
      {"HTTPS://Host:8443/a%20b?x=1#frag", "https", "Host:8443", "/a b", "x=1",
       "https://Host:8443/a%20b?x=1#frag"},
      {"https://user:pw@host/", "https", "host", "/", "", "https://user:pw@host/"},
      {"/relative/path?q", "", "", "/relative/path", "q", "/relative/path?q"},
      {"../a", "", "", "../a", "", "../a"},
      {"//other/x", "", "other", "/x", "", "//other/x"},
      {"mailto:someone@x.test", "mailto", "", "", "", "mailto:someone@x.test"},
      {"http://[::1]:80/p", "http", "[::1]:80", "/p", "", "http://[::1]:80/p"},
      {"https://host/a%2Fb", "https", "host", "/a/b", "", "https://host/a%2Fb"},
      // A byte that needs escaping voids the raw path; "//b" must not come
      // back as a host.
      {"/%2Fb/\xC6", "", "", "//b/\xC6", "", "/%2Fb/%C6"},
      // Nor a colon in the first segment as a scheme.
      {"%3a0/\xC6", "", "", ":0/\xC6", "", "%3A0/%C6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto u = Parse(c.in);
    ASSERT_TRUE(u) << u.error().message();
    EXPECT_EQ(u->scheme, c.scheme);
    EXPECT_EQ(u->host, c.host);
    EXPECT_EQ(u->path, c.path);
    EXPECT_EQ(u->raw_query, c.query);
    EXPECT_EQ(u->String(), c.out);
  }
}

// Resolving .//user@x/p against a gives a path starting with two slashes; both that URL and a
// hand-built one must reparse with no host and the same path and text.
TEST(URLParseTest, APathStartingWithTwoSlashesIsWrittenAsAPath) {
  auto base = Parse("a");
  auto ref = Parse(".//user@x/p");
  ASSERT_TRUE(base && ref);
  for (const URL& u : {base->ResolveReference(*ref), URL{.path = "//x"}}) {
    SCOPED_TRACE(u.path);
    auto again = Parse(u.String());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->host, "");
    EXPECT_EQ(again->path, u.path);
    EXPECT_EQ(again->String(), u.String());
  }
}

TEST(URLParseTest, RejectsMalformedText) {
  for (const char* bad : {"http://host/\x01", "https://ho st/", "https://host:port/", "%zz",
                          ":nothing", "a:b", "http://[::1/"}) {
    // a:b parses as scheme a with an opaque part, so it is skipped; the rest fail on a control
    // byte, a space in the host, a non-numeric port, a bad escape, an empty scheme and an unclosed
    // bracket.
    if (std::string_view(bad) == "a:b") continue;  // a scheme with an opaque part
    EXPECT_FALSE(Parse(bad)) << bad;
  }
  EXPECT_FALSE(Parse("1a:b")) << "a first segment with a colon is not a relative path";
}

TEST(URLParseTest, RequestURIMustBeAbsolute) {
  EXPECT_TRUE(ParseRequestURI("https://host/x"));
  EXPECT_TRUE(ParseRequestURI("/just/a/path"));
  EXPECT_FALSE(ParseRequestURI("host/x"));
  EXPECT_FALSE(ParseRequestURI(""));
  auto with_fragment = ParseRequestURI("https://host/x#y");
  ASSERT_TRUE(with_fragment);
  // The # and what follows stay in the path rather than becoming a fragment.
  EXPECT_EQ(with_fragment->path, "/x#y") << "a request URI has no fragment";
}

TEST(URLEscapeTest, PathQuestionMarkAndQueries) {
  URL u = *Parse("https://host/");
  u.path = "/x?v=2";
  // With raw_path cleared, String escapes from path, so ? becomes %3F while = is left.
  u.raw_path.clear();
  EXPECT_EQ(u.String(), "https://host/x%3Fv=2");
  EXPECT_EQ(PathEscape("a b/c?"), "a%20b%2Fc%3F");
  EXPECT_EQ(QueryEscape("a b&c=d"), "a+b%26c%3Dd");
  Values q = ParseQuery("b=2&a=1&a=x+y&bad=%zz");
  // The pair with a bad escape is dropped and keys come out sorted, each key's values in their
  // original order.
  EXPECT_EQ(EncodeQuery(q), "a=1&a=x+y&b=2");
}

}  // namespace
}  // namespace common::url
