#pragma once
// The download of a client file into a file beside its target, with size and
// SHA-256 checked while the bytes arrive, and the retry rule of a patch run.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/base/error.h"
#include "common/net/http.h"
#include "common/patcher/manifest.h"
#include "common/patcher/paths.h"

namespace common {

// Size of the one buffer a download writes through.
inline constexpr size_t kPatchDownloadBufferSize = 256 * 1024;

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
// created, every failure deletes it. When stop is given and answers true
// before a piece is kept, the download ends with kDownloadStoppedMessage.
Status DownloadPatchFile(http::Client* client, std::string_view address,
                         std::string_view download_path, const PatchChunkProgress& progress,
                         const PatchFile& file, const std::function<bool()>& stop = nullptr);

inline constexpr std::string_view kDownloadStoppedMessage = "actualización detenida";

// The error of a download or loop ended by a stop request: kDownloadStoppedMessage,
// told apart from other errors by its code, not its text.
Error DownloadStoppedError();
bool IsDownloadStopped(const Error& e);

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
  // Asked before each attempt and between chunks; true ends the retries
  // with kDownloadStoppedMessage.
  std::function<bool()> stop;
};

// DownloadPatchFile with the retry rule. On success download_path holds the
// file; when every attempt failed, the download file is deleted and the last
// attempt's error is returned.
Status DownloadPatchFileWithRetry(http::Client* client, std::string_view address,
                                  std::string_view download_path,
                                  const PatchChunkProgress& progress, const PatchFile& file,
                                  const PatchRetryHooks& hooks);

}  // namespace common
