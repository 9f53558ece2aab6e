#pragma once
// The download of the launcher executable that an update manifest names.

#include <cstdint>
#include <functional>
#include <string_view>

#include "common/base/error.h"
#include "common/net/http.h"
#include "common/selfupdate/update_manifest.h"

namespace common {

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

}  // namespace common
