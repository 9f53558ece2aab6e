// The Windows path rules and the patcher's path decisions over one manifest
// path (first line) and a second path (the rest) for the two-path rules.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/base/text.h"
#include "common/os/winpath.h"
#include "common/patcher/paths.h"
#include "fuzz_check.h"
#include "split.h"

namespace {

constexpr std::string_view kRoot = "/fuzz/client";

std::string Slashed(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

void CheckWinpath(std::string_view a, std::string_view b) {
  namespace winpath = common::winpath;
  std::string clean = winpath::Clean(a);
  FUZZ_CHECK(winpath::Clean(clean) == clean, "Clean is not idempotent", a, clean);
  FUZZ_CHECK(winpath::IsAbs(clean) == winpath::IsAbs(a), "Clean changed absoluteness", a, clean);

  // The conversion of what the patcher converts: paths on a drive or relative
  // to the current folder (device and share paths are never built from a
  // manifest path).
  bool device_or_share = winpath::VolumeName(a).size() > 2;
  if (auto full = winpath::FullPathWith(a, "C:\\work\\dir"); full && !device_or_share) {
    auto twice = winpath::FullPathWith(*full, "C:\\work\\dir");
    FUZZ_CHECK(twice && *twice == *full, "FullPath is not stable", *full,
               twice ? std::string_view(*twice) : std::string_view("error"));
  }

  // Rel as the patcher uses it: below an absolute folder on a drive. (A bare
  // "\\" or device prefix as the base is no folder, and joining to it is not
  // defined.)
  bool drive_base = winpath::IsAbs(a) && winpath::VolumeName(a).ends_with(":");
  if (auto rel = winpath::Rel(a, b); rel && drive_base) {
    std::string joined = winpath::Clean(winpath::Join({a, *rel}));
    FUZZ_CHECK(common::UnicodeLower(joined) == common::UnicodeLower(winpath::Clean(b)),
               "Join(base, Rel(base, target)) is not target", joined, winpath::Clean(b));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto parts = fuzz::SplitInput(data, size, 2);
  std::string_view path = parts[0];
  CheckWinpath(parts[0], parts[1]);

  bool is_protected = common::IsProtectedPatchPath(path);
  auto safe = common::SafePatchRelativePath(path);
  if (!safe) {
    FUZZ_CHECK(is_protected, "an unsafe path is not protected", path);
    FUZZ_CHECK(!common::ResolvePatchTarget(kRoot, path), "an unsafe path got a target", path);
    return 0;
  }
  auto again = common::SafePatchRelativePath(*safe);
  FUZZ_CHECK(again && *again == *safe, "SafePatchRelativePath is not idempotent", *safe);
  FUZZ_CHECK(safe->find(':') == std::string::npos && !common::winpath::IsAbs(*safe) &&
                 *safe != ".." && !safe->starts_with("..\\"),
             "a safe path leaves the folder", *safe);
  FUZZ_CHECK(common::IsProtectedPatchPath(*safe) == is_protected,
             "protection differs for the clean form", path, *safe);
  for (size_t i = 0; i < safe->size(); ++i) {
    const auto c = static_cast<unsigned char>((*safe)[i]);
    const bool c1 = c == 0xC2 && i + 1 < safe->size() &&
                    static_cast<unsigned char>((*safe)[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>((*safe)[i + 1]) < 0xA0;
    FUZZ_CHECK(c >= 0x20 && c != 0x7F && !c1, "a safe path holds a control character", *safe);
  }

  auto target = common::ResolvePatchTarget(kRoot, path);
  auto name = common::FileSystemPatchName(path);
  if (!target) return 0;
  FUZZ_CHECK(target->path.size() > kRoot.size() + 1 && target->path.starts_with(kRoot) &&
                 target->path[kRoot.size()] == '/',
             "target outside the client folder", path, target->path);
  // The protection test judges the name the file system uses: the lexical
  // prediction and the placement must agree.
  std::string lower = common::UnicodeLower(Slashed(target->relative));
  FUZZ_CHECK(name && *name == lower, "FileSystemPatchName differs from the target", lower,
             name ? std::string_view(*name) : std::string_view("error"));
  if (!is_protected) {
    FUZZ_CHECK(!common::IsProtectedName(lower), "an unprotected path lands on a protected name",
               path, lower);
  }
  return 0;
}
