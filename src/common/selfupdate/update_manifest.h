#pragma once
// The launcher update manifest that the CMS publishes for the launcher
// itself, and the download of the executable it names.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/base/error.h"
#include "common/base/json.h"
#include "common/config/config.h"
#include "common/net/http.h"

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
json::Value LauncherUpdateManifestToJson(const LauncherUpdateManifest& m);

// The most of a manifest body that is read.
inline constexpr size_t kLauncherManifestLimit = 256 * 1024;

// None when the manifest is acceptable; otherwise the first failing rule's
// message: schema, version, file_url, size, SHA-256, in that order.
std::optional<Error> ValidateLauncherUpdateManifest(const LauncherUpdateManifest& m);

// The manifest request's time-out: RequestTimeoutSeconds, or 10 seconds when
// it is below 3. Deliberately without an upper bound.
std::chrono::seconds LauncherManifestTimeout(const Config& c);

// Fetches the manifest at manifest_url (as published: absolute, or relative
// to the configuration's APIURL) and validates it. Only the first JSON value
// of the first 256 KiB of the body is decoded. On any failure the manifest is
// not returned.
Result<LauncherUpdateManifest> FetchLauncherUpdateManifest(std::string_view manifest_url,
                                                           const Config& config);

// Called after each chunk of the download has been written and hashed, with
// that chunk's byte count (not the running total).
using DownloadProgress = std::function<void(int64_t chunk_bytes)>;

// Downloads the executable that m describes from url to target (its folder is
// created if missing; the file is created or truncated). The file is flushed
// to stable storage before its size, digest and executable signature are
// checked against m. client may be null (an error). On failure whatever was
// written stays at target; removing it is the caller's job.
Status DownloadLauncherBinary(http::Client* client, std::string_view url, std::string_view target,
                              const DownloadProgress& progress, const LauncherUpdateManifest& m);

// The part of path before its last slash or backslash; "." when there is no
// separator or the only one is the first character.
std::string filepathDir(std::string_view path);

// The leading bytes of this platform's executables: "MZ" on Windows, the
// ELF magic on Linux.
std::string_view NativeExecutableSignature();

// The error for a file that does not start with that signature.
Error NotNativeExecutableError();

// Fails with NotNativeExecutableError unless the file at path starts with
// NativeExecutableSignature. A file that cannot be opened gives the open
// error instead.
Status CheckNativeExecutable(std::string_view path);

// A manifest that the launcher accepts for the executable at exe_path, to be
// published at file_url: schema 1, the trimmed version, the file's exact size
// and lower-case SHA-256, and generated_at as given. Fails with the
// validation message when the version or address would be refused, and when
// the file is not an executable of this platform.
Result<LauncherUpdateManifest> MakeLauncherUpdateManifest(std::string_view exe_path,
                                                          std::string_view version,
                                                          std::string_view file_url,
                                                          std::string_view generated_at);

}  // namespace common
