#include "common/patcher/download.h"

#include <optional>
#include <thread>

#include "common/base/format.h"
#include "common/base/sha256.h"
#include "common/base/text.h"
#include "common/base/version.h"
#include "common/net/http_fetch.h"
#include "common/os/file.h"
#include "common/os/file_info.h"
#include "common/os/hashing_writer.h"
#include "common/os/path.h"

namespace common {

Error DownloadStoppedError() {
  return Error(std::string(kDownloadStoppedMessage), nullptr,
               std::make_error_code(std::errc::operation_canceled));
}

bool IsDownloadStopped(const Error& e) {
  return e.code() == std::make_error_code(std::errc::operation_canceled);
}

Status DownloadPatchFile(http::Client* client, std::string_view address,
                         std::string_view download_path, const PatchChunkProgress& progress,
                         const PatchFile& file, const std::function<bool()>& stop) {
  std::unique_ptr<http::Client> own;
  if (client == nullptr) {
    own = http::NewClient(std::nullopt);
    client = own.get();
  }
  http::Request request{std::string(address),
                        {{"User-Agent", LauncherUserAgent()}, {"Cache-Control", "no-cache"}}};
  os::HashingWriter sink{std::string(download_path), kPatchDownloadBufferSize, progress};
  std::optional<Error> open_error;
  int64_t received = 0;

  http::ResponseHandler handler;
  handler.on_head = [&](const http::ResponseHead& head) {
    if (!http::IsSuccessStatus(head.status)) return false;
    if (auto st = sink.Open(); !st) {
      open_error = st.error();
      return false;
    }
    return true;
  };
  handler.on_chunk = [&](std::string_view piece) -> Result<http::Flow> {
    if (stop && stop()) return Fail(DownloadStoppedError());
    received += static_cast<int64_t>(piece.size());
    // Checked before the piece is kept, so no more than Size bytes are ever
    // written however much the server sends.
    if (file.Size >= 0 && received > file.Size) {
      return Fail(Error("descarga mayor al tamaño del manifest"));
    }
    if (auto st = sink.Add(piece); !st) return Fail(st.error());
    return http::Flow::kContinue;
  };

  auto head = client->Get(request, handler);
  if (!head) {
    sink.Discard();
    return Fail(head.error());
  }
  if (open_error) return Fail(*open_error);
  if (!http::IsSuccessStatus(head->status)) {
    std::string where = head->final_url.empty() ? std::string(address) : head->final_url;
    return Fail(Errorf("HTTP %d en %s", head->status, where));
  }
  if (auto st = sink.Finish(/*sync=*/false); !st) {
    sink.Discard();
    return st;
  }
  if (received != file.Size) {
    sink.Discard();
    return Fail(Errorf("tamaño inválido: %d != %d", received, file.Size));
  }
  if (!EqualFoldAscii(sink.DigestHex(), file.SHA256)) {
    sink.Discard();
    return Fail(Error("SHA-256 inválido"));
  }
  return {};
}

Status DownloadPatchFileWithRetry(http::Client* client, std::string_view address,
                                  std::string_view download_path,
                                  const PatchChunkProgress& progress, const PatchFile& file,
                                  const PatchRetryHooks& hooks) {
  std::optional<Error> last;
  for (int attempt = 1; attempt <= kPatchDownloadAttempts; ++attempt) {
    // A failed attempt's bytes must not survive into the next one.
    (void)os::Remove(download_path);
    if (hooks.stop && hooks.stop()) return Fail(DownloadStoppedError());
    if (hooks.on_attempt) hooks.on_attempt(attempt);
    if (attempt > 1) {
      auto pause = (attempt - 1) * kPatchRetryPause;
      if (hooks.sleep) {
        hooks.sleep(pause);
      } else {
        std::this_thread::sleep_for(pause);
      }
    }
    auto st = DownloadPatchFile(client, address, download_path, progress, file, hooks.stop);
    if (st) return {};
    if (hooks.stop && hooks.stop()) {
      (void)os::Remove(download_path);
      return Fail(DownloadStoppedError());
    }
    if (hooks.on_failure) hooks.on_failure(attempt, st.error());
    last = st.error();
  }
  (void)os::Remove(download_path);
  return Fail(*last);
}

}  // namespace common
