/*
 * Checks, over a table of URL pairs, that SignatureURL puts ".sig" at the end of the path, keeps
 * any query after it and drops any fragment.
 */
#include "common/net/signed_fetch.h"

#include <gtest/gtest.h>

namespace common::http {
namespace {

TEST(SignatureURLTest, SigIsAddedToThePathBeforeAnyQuery) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://127.0.0.1:8080/patch/manifest.json", "http://127.0.0.1:8080/patch/manifest.json.sig"},
      {"https://cdn.test/m.json?v=2&x=1", "https://cdn.test/m.json.sig?v=2&x=1"},
      {"https://cdn.test/m.json#top", "https://cdn.test/m.json.sig"},
      {"https://cdn.test/m.json?v=2#top", "https://cdn.test/m.json.sig?v=2"},
  };
  // The streamed URL names the case that failed.
  for (const auto& [url, want] : cases) EXPECT_EQ(SignatureURL(url), want) << url;
}

}  // namespace
}  // namespace common::http
