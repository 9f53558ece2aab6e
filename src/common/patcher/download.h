#pragma once
// Download and replacement of client files: the download address, the cache
// key, the download into a file beside the target with size and SHA-256
// checked while the bytes arrive, and the swap with a backup of the old file.
// A file of the client is never overwritten by bytes that failed either check.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/base/error.h"
#include "common/net/http.h"
#include "common/patcher/manifest.h"

namespace common {

// Suffixes of the download file and the backup, appended to the target path.
inline constexpr std::string_view kPatchTempSuffix = ".brightfold.tmp";
inline constexpr std::string_view kPatchBackupSuffix = ".brightfold.bak";

// Size of the one buffer a download writes through.
inline constexpr size_t kPatchDownloadBufferSize = 256 * 1024;

// The absolute address of a manifest path's file: files_base_url as the CMS
// published it (absolute, or resolved against api_url by
// ResolvePatchEndpoint), taken as a folder, followed by the path's segments,
// each percent-encoded as a URL path segment. The base's query and fragment
// are dropped. Errors: SafePatchRelativePath's, "files_base_url inválida".
Result<std::string> ResolvePatchFileURL(std::string_view api_url, std::string_view files_base_url,
                                        std::string_view path);

// address with the query parameter "mv" set to the first 16 characters of the
// trimmed, lower-cased digest (other parameters kept, sorted by name). An
// empty digest, or an address that does not parse, leaves it unchanged.
std::string AddPatchCacheKey(std::string_view address, std::string_view digest);

// Called after each piece of the file has been written, with its byte count.
using PatchChunkProgress = std::function<void(int64_t bytes)>;

// GETs address with client (a default client without time-out when null) and
// streams the body into download_path, creating its folder, through one
// buffer of kPatchDownloadBufferSize bytes. The byte count is checked against
// file.Size as each piece arrives, before anything of it is written, and the
// SHA-256 is computed on the way, so the file is never read back.
// On success download_path holds exactly the expected bytes. Errors: the HTTP
// client's unchanged; "HTTP %d en %s" (status, address after redirects;
// nothing written); the system's errors for the folder, the file, writing
// and closing; "descarga mayor al tamaño del manifest"; "tamaño inválido:
// %d != %d" (received, expected); "SHA-256 inválido". Once the file was
// created, every failure deletes it.
Status DownloadPatchFile(http::Client* client, std::string_view address,
                         std::string_view download_path, const PatchChunkProgress& progress,
                         const PatchFile& file);

// Puts download_path in place of target: the old target (a file, or a folder)
// is moved to target + ".brightfold.bak", the download is renamed to target,
// and the backup is deleted (quietly left when that fails). Errors: the
// system's when the download file is missing or the target's folder or
// information cannot be had (nothing changed); "no se pudo preparar
// reemplazo: %w" when the old target cannot be moved aside (old file in
// place); "no se pudo aplicar archivo: %w" when the new file cannot be moved
// in (old file restored from the backup). The download file is left for the
// caller to delete on failure.
Status ApplyPatchFile(std::string_view target, std::string_view download_path);

// The retry rule of a patch run: up to kPatchDownloadAttempts calls of
// DownloadPatchFile, the download file deleted before each, with a pause of
// (attempt - 1) x kPatchRetryPause before the second and third.
inline constexpr int kPatchDownloadAttempts = 3;
inline constexpr std::chrono::milliseconds kPatchRetryPause{750};

struct PatchRetryHooks {
  // Before each attempt (1-based), after the download file was deleted and
  // before any pause: the caller sets its byte count back to the file's
  // start and, from the second attempt on, logs the retry.
  std::function<void(int attempt)> on_attempt;
  // After a failed attempt, with its error.
  std::function<void(int attempt, const Error& error)> on_failure;
  // Waits; std::this_thread::sleep_for when null.
  std::function<void(std::chrono::milliseconds)> sleep;
};

// DownloadPatchFile with the retry rule. On success download_path holds the
// file; when every attempt failed, the download file is deleted and the last
// attempt's error is returned.
Status DownloadPatchFileWithRetry(http::Client* client, std::string_view address,
                                  std::string_view download_path,
                                  const PatchChunkProgress& progress, const PatchFile& file,
                                  const PatchRetryHooks& hooks);

}  // namespace common
