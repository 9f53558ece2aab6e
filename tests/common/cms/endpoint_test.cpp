#include "common/cms/endpoint.h"

#include <gtest/gtest.h>

namespace common {
namespace {

struct Case {
  const char* base;
  const char* in;
  const char* want;
};

TEST(ResolvePatchEndpointTest, Cases) {
  const Case cases[] = {
      // Empty and blank endpoints.
      {"https://host/api/v1/launcher", "", ""},
      {"https://host/api/v1/launcher", " \t\u00a0\n", ""},
      // Absolute endpoints stand on their own, whatever the base.
      {"https://host/api/v1/launcher", "https://cdn.other.test/patch/manifest.json",
       "https://cdn.other.test/patch/manifest.json"},
      {"", "  HTTP://cdn.other.test/m.json  ", "http://cdn.other.test/m.json"},
      {"not a url", "https://cdn.other.test/m.json", "https://cdn.other.test/m.json"},
      // The prefix in front of /api/v1/launcher is kept.
      {"https://host/sub/api/v1/launcher", "/api/v1/launcher/access",
       "https://host/sub/api/v1/launcher/access"},
      {"https://host/api/v1/launcher", "/api/v1/launcher/access",
       "https://host/api/v1/launcher/access"},
      {"https://host/api/v1/launcher/", "/patch/manifest.json", "https://host/patch/manifest.json"},
      {"https://host/Sub/API/V1/Launcher", "/patch/manifest.json",
       "https://host/Sub/patch/manifest.json"},
      {"https://host/sub//api/v1/launcher", "/patch/m.json", "https://host/sub/patch/m.json"},
      // Any other base path: the site root.
      {"https://host/launcher", "/patch/manifest.json", "https://host/patch/manifest.json"},
      {"https://host/api/v1/launcher-beta", "/x", "https://host/x"},
      {"https://host", "/x", "https://host/x"},
      // Query and fragment of the base are dropped; user, host and port kept.
      {"https://host/api/v1/launcher?x=1", "/api/v1/launcher/access",
       "https://host/api/v1/launcher/access"},
      {"https://op:pw@host:8443/api/v1/launcher#top", "/x", "https://op:pw@host:8443/x"},
      {"  https://host/sub/api/v1/launcher  ", "/x", "https://host/sub/x"},
      // A path-form endpoint is a path: "?" and spaces are escaped.
      {"https://host/api/v1/launcher", "/x?v=2", "https://host/x%3Fv=2"},
      {"https://host/api/v1/launcher", "/patch/a b.json", "https://host/patch/a%20b.json"},
      // Everything else resolves like a link, at the site root.
      {"https://host/sub/api/v1/launcher", "patch/manifest.json",
       "https://host/patch/manifest.json"},
      {"https://host/api/v1/launcher", "//otherhost/x", "https://otherhost/x"},
      {"http://host/api/v1/launcher", "//otherhost/x", "http://otherhost/x"},
      {"", "/x", "/x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " + " + c.in);
    EXPECT_EQ(ResolvePatchEndpoint(c.base, c.in), c.want);
  }
}

TEST(ResolveLinkTest, Cases) {
  const Case cases[] = {
      {"https://host/api/v1/launcher", "", ""},
      {"https://host/api/v1/launcher", "   ", ""},
      {"https://host/api/v1/launcher", "../a", "https://host/a"},
      {"https://host/sub/api/v1/launcher?x=1#f", "../a", "https://host/a"},
      {"https://host/api/v1/launcher", "?page=2", "https://host/?page=2"},
      {"https://host/sub/api/v1/launcher", "news/1", "https://host/news/1"},
      {"https://host/sub/api/v1/launcher", "./a/./b/../c", "https://host/a/c"},
      {"https://host/api/v1/launcher", " /tienda?item=3#top ", "https://host/tienda?item=3#top"},
      {"https://host/api/v1/launcher", "//cdn.test/img.png", "https://cdn.test/img.png"},
      {"https://host:8443/api/v1/launcher", "/shop", "https://host:8443/shop"},
      // Absolute links are only re-serialised.
      {"https://host/api", "HTTPS://Shop.test/a%20b", "https://Shop.test/a%20b"},
      {"https://host/api", "mailto:soporte@host.test", "mailto:soporte@host.test"},
      {"garbage \x01", "https://shop.test/", "https://shop.test/"},
      // Unparseable link, or base (the base is not trimmed): the link as it is.
      {"https://host/api", " bad\x01link ", "bad\x01link"},
      {"https://host/api", "https://ho st/", "https://ho st/"},
      {" https://host/api", "shop", "shop"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " + " + c.in);
    EXPECT_EQ(ResolveLink(c.base, c.in), c.want);
  }
}

}  // namespace
}  // namespace common
