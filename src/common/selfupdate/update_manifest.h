#pragma once
// The launcher update manifest that the CMS publishes for the launcher
// itself: its record, rules and generator.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/base/error.h"
#include "common/base/json_fwd.h"

namespace common {

struct LauncherUpdateManifest {
  int64_t Schema = 0;
  std::string Version;
  std::string GeneratedAt;
  std::string FileURL;
  int64_t Size = 0;
  std::string SHA256;

  bool operator==(const LauncherUpdateManifest&) const = default;
};

Status DecodeJson(const json::Value& v, LauncherUpdateManifest& out, std::string_view ctx);

// The six keys, in the record's order.
json::Value EncodeJson(const LauncherUpdateManifest& m);

// The most of a manifest body that is read.
inline constexpr size_t kLauncherManifestLimit = 256 * 1024;

// Success when the manifest is acceptable; otherwise the first failing rule's
// message: schema, version (parseNumericVersion's form, so that it orders
// numerically), file_url, size, SHA-256, in that order.
Status ValidateLauncherUpdateManifest(const LauncherUpdateManifest& m);

// The launcher's reading of a manifest body: the first JSON value of body
// (whatever follows it is not looked at), decoded and validated. Errors:
// "launcher update manifest JSON inválido: %w", then
// ValidateLauncherUpdateManifest's.
Result<LauncherUpdateManifest> DecodeLauncherUpdateManifest(std::string_view body);

// A manifest that the launcher accepts for the executable at exe_path, to be
// published at file_url: schema 1, the trimmed version, the file's exact size
// and lower-case SHA-256, and generated_at as given. Fails with the
// validation message when the version or address would be refused, and when
// the file is not an executable of this platform.
Result<LauncherUpdateManifest> MakeLauncherUpdateManifest(std::string_view exe_path,
                                                          std::string_view version,
                                                          std::string_view file_url,
                                                          std::string_view generated_at);

// The same manifest for a build given by its whole content, whichever
// platform it was built for: an operator publishes the Windows build from
// Linux. What the bytes are is the caller's to judge (launcher_build.h).
Result<LauncherUpdateManifest> DescribeLauncherBuild(std::string_view build,
                                                     std::string_view version,
                                                     std::string_view file_url,
                                                     std::string_view generated_at);

}  // namespace common
