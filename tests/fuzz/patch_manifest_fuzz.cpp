// The patch manifest as the patch run receives it: decoded, validated, and
// each accepted path placed in a client folder. An accepted path must land
// strictly inside the folder, two entries never on one file, and a path that
// passes the protection test never on a protected name.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "common/base/text.h"
#include "common/patcher/manifest.h"
#include "common/patcher/paths.h"
#include "fuzz_check.h"

namespace {

constexpr std::string_view kRoot = "/fuzz/client";

std::string Slashed(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  auto m = common::DecodePatchManifest(body);
  if (!m) return 0;

  int64_t total = 0;
  std::set<std::string> names;
  for (const common::PatchFile& f : m->Files) {
    FUZZ_CHECK(f.Size >= 0 && f.Size <= INT64_MAX - total, "sizes out of range", f.Path);
    total += f.Size;
    FUZZ_CHECK(f.SHA256.size() == 64 && common::AsciiLower(f.SHA256) == f.SHA256,
               "digest not normalised", f.SHA256);
    auto safe = common::SafePatchRelativePath(f.Path);
    FUZZ_CHECK(safe && Slashed(*safe) == f.Path, "accepted path not in its clean form", f.Path);

    if (common::IsProtectedPatchPath(f.Path)) continue;
    auto target = common::ResolvePatchTarget(kRoot, f.Path);
    if (!target) continue;  // refused by the run (a device name, say)
    FUZZ_CHECK(target->path.size() > kRoot.size() + 1 && target->path.starts_with(kRoot) &&
                   target->path[kRoot.size()] == '/',
               "accepted path outside the client folder", f.Path, target->path);
    std::string below = target->path.substr(kRoot.size() + 1);
    std::string framed = "/" + below + "/";
    FUZZ_CHECK(framed.find("/../") == std::string::npos &&
                   framed.find("/./") == std::string::npos &&
                   framed.find("//") == std::string::npos,
               "target path not clean", f.Path, target->path);
    std::string lower = common::UnicodeLower(Slashed(target->relative));
    FUZZ_CHECK(!common::IsProtectedName(lower), "unprotected path lands on a protected name",
               f.Path, lower);
    FUZZ_CHECK(!common::IsProtectedName(common::UnicodeLower(below)),
               "unprotected path lands on a protected file", f.Path, below);
    FUZZ_CHECK(names.insert(lower).second, "two entries land on one file", f.Path, lower);
  }

  // The normalised manifest is its own fixed point.
  auto again = common::DecodePatchManifest(common::EncodePatchManifest(*m));
  FUZZ_CHECK(again.has_value(), "a validated manifest is refused once encoded",
             again ? std::string_view() : std::string_view(again.error().message()));
  FUZZ_CHECK(again->Files == m->Files && again->Version == m->Version,
             "re-decoding a validated manifest changed it");
  return 0;
}
