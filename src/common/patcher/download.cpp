#include "common/patcher/download.h"

#include <cstring>
#include <memory>
#include <optional>
#include <thread>

#include "common/base/format.h"
#include "common/base/sha256.h"
#include "common/base/text.h"
#include "common/base/version.h"
#include "common/net/http_fetch.h"
#include "common/os/file.h"
#include "common/os/file_info.h"
#include "common/os/path.h"

namespace common {
namespace {

// The download file while bytes arrive: pieces of any size collect in one
// fixed buffer, which is written and hashed whenever it is full.
class DownloadSink {
 public:
  DownloadSink(std::string path, const PatchChunkProgress& progress)
      : path_(std::move(path)),
        progress_(progress),
        buffer_(std::make_unique<char[]>(kPatchDownloadBufferSize)) {}

  Status Open() {
    if (auto st = os::MakeDirs(os::DirName(path_)); !st) return st;
    auto f = os::File::Create(path_);
    if (!f) return Fail(f.error());
    file_.emplace(std::move(*f));
    return {};
  }
  bool is_open() const { return file_.has_value(); }

  Status Add(std::string_view piece) {
    while (!piece.empty()) {
      size_t n = std::min(piece.size(), kPatchDownloadBufferSize - used_);
      std::memcpy(buffer_.get() + used_, piece.data(), n);
      used_ += n;
      piece.remove_prefix(n);
      if (used_ == kPatchDownloadBufferSize) {
        if (auto st = Flush(); !st) return st;
      }
    }
    return {};
  }

  // Writes what is left and closes the file; the digest is then final.
  Status Finish() {
    if (auto st = Flush(); !st) return st;
    return file_->Close();
  }
  std::string DigestHex() { return hash_.FinishHex(); }

  // Closes and deletes the file, whatever state it is in.
  void Discard() {
    if (!file_) return;
    (void)file_->Close();
    (void)os::Remove(path_);
  }

 private:
  Status Flush() {
    if (used_ == 0) return {};
    std::string_view data(buffer_.get(), used_);
    if (auto st = file_->Write(data); !st) return st;
    hash_.Update(data);
    used_ = 0;
    if (progress_) progress_(static_cast<int64_t>(data.size()));
    return {};
  }

  std::string path_;
  const PatchChunkProgress& progress_;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
  std::optional<os::File> file_;
  Sha256 hash_;
};

}  // namespace

Status DownloadPatchFile(http::Client* client, std::string_view address,
                         std::string_view download_path, const PatchChunkProgress& progress,
                         const PatchFile& file) {
  std::unique_ptr<http::Client> own;
  if (client == nullptr) {
    own = http::NewClient(std::nullopt);
    client = own.get();
  }
  http::Request request{std::string(address),
                        {{"User-Agent", LauncherUserAgent()}, {"Cache-Control", "no-cache"}}};
  DownloadSink sink{std::string(download_path), progress};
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
  if (auto st = sink.Finish(); !st) {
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
    if (hooks.on_attempt) hooks.on_attempt(attempt);
    if (attempt > 1) {
      auto pause = (attempt - 1) * kPatchRetryPause;
      if (hooks.sleep) {
        hooks.sleep(pause);
      } else {
        std::this_thread::sleep_for(pause);
      }
    }
    auto st = DownloadPatchFile(client, address, download_path, progress, file);
    if (st) return {};
    if (hooks.on_failure) hooks.on_failure(attempt, st.error());
    last = st.error();
  }
  (void)os::Remove(download_path);
  return Fail(*last);
}

}  // namespace common
