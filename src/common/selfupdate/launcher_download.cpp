#include "common/selfupdate/launcher_download.h"

#include <optional>

#include "common/base/format.h"
#include "common/base/text.h"
#include "common/net/http_fetch.h"
#include "common/os/hashing_writer.h"
#include "common/selfupdate/native_executable.h"

namespace common {

Status DownloadLauncherBinary(http::Client* client, std::string_view url, std::string_view target,
                              const DownloadProgress& progress, const LauncherUpdateManifest& m) {
  if (auto st = ValidateLauncherUpdateManifest(m); !st) return Fail(st.error());
  if (client == nullptr) return Fail(Error("HTTP client nil"));

  http::Request request{std::string(url),
                        {{"Accept", "application/octet-stream"}, {"Cache-Control", "no-cache"}}};
  // Written through, chunk by chunk: the chunk that crosses the limit is
  // already in the file when the download is abandoned.
  os::HashingWriter file{std::string(target), /*buffer_size=*/0, progress};
  std::optional<Error> setup_error;

  http::ResponseHandler handler;
  // The target is touched only once a successful status has arrived.
  handler.on_head = [&](const http::ResponseHead& head) {
    if (!http::IsSuccessStatus(head.status)) return false;
    if (auto st = file.Open(); !st) {
      setup_error = st.error();
      return false;
    }
    return true;
  };
  handler.on_chunk = [&](std::string_view chunk) -> Result<http::Flow> {
    if (!file.is_open()) return Fail(Error("launcher download: body before response head"));
    if (auto st = file.Add(chunk); !st) return Fail(st.error());
    if (file.bytes() > m.Size) {
      return Fail(Errorf("launcher excede tamaño esperado: %d > %d", file.bytes(), m.Size));
    }
    return http::Flow::kContinue;
  };

  auto head = client->Get(request, handler);
  if (setup_error) return Fail(*setup_error);
  if (!head) return Fail(head.error());
  if (!http::IsSuccessStatus(head->status)) {
    return Fail(Errorf("launcher download HTTP %d", head->status));
  }
  if (!file.is_open()) return Fail(Error("launcher download: no response body"));

  if (auto st = file.Finish(/*sync=*/true); !st) return Fail(st.error());
  if (file.bytes() != m.Size) {
    return Fail(Errorf("launcher tamaño incorrecto: %d != %d", file.bytes(), m.Size));
  }
  // Compared with the manifest's text as given: a digest with blanks around
  // it passes validation but never matches here.
  std::string digest = file.DigestHex();
  if (!EqualFoldAscii(digest, m.SHA256)) {
    return Fail(Errorf("launcher SHA-256 incorrecto: %s != %s", digest, AsciiLower(m.SHA256)));
  }
  return CheckNativeExecutable(target);
}

}  // namespace common
