#include "common/patcher/download.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <thread>

#include "common/base/format.h"
#include "common/base/version.h"
#include "common/net/byte_ranges.h"
#include "common/net/http_fetch.h"
#include "common/net/range_fetch.h"
#include "common/os/file.h"
#include "common/patcher/patch_connections.h"
#include "common/patcher/single_ranges.h"

namespace common {
namespace {

http::Request FileRequest(std::string_view address) {
  return http::Request{std::string(address),
                       {{"User-Agent", LauncherUserAgent()}, {"Cache-Control", "no-cache"}}};
}

// Reads the local file of a plan, past its end as zeros: the last block of
// an index is matched as if padded with zeros to the block size.
class LocalReader {
 public:
  explicit LocalReader(std::string path) : path_(std::move(path)) {}

  Status Read(int64_t offset, char* out, size_t n) {
    if (!file_) {
      auto f = os::File::OpenRead(path_);
      if (!f) return Fail(f.error());
      auto size = f->Size();
      if (!size) return Fail(size.error());
      size_ = static_cast<int64_t>(*size);
      file_.emplace(std::move(*f));
    }
    size_t have = offset >= size_ ? 0 : static_cast<size_t>(std::min<int64_t>(size_ - offset, n));
    if (have > 0) {
      if (auto st = file_->ReadFullAt(static_cast<uint64_t>(offset), out, have); !st) return st;
    }
    std::fill(out + have, out + n, '\0');
    return {};
  }

 private:
  std::string path_;
  std::optional<os::File> file_;
  int64_t size_ = 0;
};

// One attempt: the state shared by the requests and the local copies.
class Attempt {
 public:
  Attempt(http::Client& client, std::string_view address, PartialDownload& download,
          const BuildPlan* plan, const std::function<bool()>& stop, PatchTransfer& transfer,
          const PatchRangeHosts& hosts)
      : client_(client),
        address_(address),
        download_(download),
        plan_(plan),
        stop_(stop),
        transfer_(transfer),
        hosts_(hosts),
        host_(PatchConnections::HostOf(address)) {
    if (plan_ != nullptr) local_.emplace(plan_->local_path);
    single_ranges_ = hosts_.connections != nullptr && hosts_.connections->SingleRanges(host_);
  }

  std::expected<void, AttemptFailure> Run() {
    const int64_t at_start = download_.bytes();
    const bool reusing = at_start > 0 || PlanReusesLocalBytes();
    transfer_.reused = 0;
    auto st = Fetch();
    if (!st) {
      bool fall_back = http::IsRangeRefused(st.error()) && !whole_;
      if (IsDownloadStopped(st.error()) || !fall_back) {
        download_.Keep();
      }
      return std::unexpected(AttemptFailure{st.error(), fall_back});
    }
    if (auto done = download_.Finish(); !done) {
      // The server's bytes were checked on their way in; bytes taken from
      // elsewhere are what a failed digest puts in doubt.
      return std::unexpected(AttemptFailure{done.error(), reusing && !whole_});
    }
    transfer_.kept = whole_ ? 0 : at_start;
    if (whole_) transfer_.reused = 0;
    return {};
  }

 private:
  bool PlanReusesLocalBytes() const { return plan_ != nullptr && plan_->LocalBytes() > 0; }

  Status Fetch() {
    const int64_t size = download_.entry().Size;
    if (download_.bytes() == 0 && plan_ == nullptr) return PlainGet();
    if (auto st = download_.Open(); !st) return st;
    while (download_.bytes() < size && !whole_) {
      if (stop_ && stop_()) return Fail(DownloadStoppedError());
      const int64_t pos = download_.bytes();
      const PlanSegment seg = SegmentAt(pos);
      if (seg.local >= 0) {
        if (auto st = CopyLocalUntil(seg.offset + seg.length); !st) return st;
        continue;
      }
      if (auto st = FetchRemoteFrom(pos); !st) return st;
    }
    return {};
  }

  // Today's exchange: one GET of the whole file, the file created only once
  // a successful answer starts.
  Status PlainGet() {
    std::optional<Error> open_error;
    http::ResponseHandler handler;
    handler.on_head = [&](const http::ResponseHead& head) {
      if (!http::IsSuccessStatus(head.status)) return false;
      auto st = download_.Open();
      if (st) st = download_.SetValidator(http::RangeValidator(head));
      if (!st) {
        open_error = st.error();
        return false;
      }
      return true;
    };
    handler.on_chunk = [&](std::string_view piece) -> Result<http::Flow> {
      transfer_.transferred += static_cast<int64_t>(piece.size());
      if (auto st = Received(piece); !st) return Fail(st.error());
      return http::Flow::kContinue;
    };
    auto head = client_.Get(FileRequest(address_), handler);
    if (!head) return Fail(head.error());
    if (open_error) return Fail(*open_error);
    if (!http::IsSuccessStatus(head->status)) {
      std::string where = head->final_url.empty() ? std::string(address_) : head->final_url;
      return Fail(Errorf("HTTP %d en %s", head->status, where));
    }
    return {};
  }

  // One request for the server's segments from pos on: at most
  // kMaxRangesPerRequest of them; the local segments between them are
  // copied as the request's bytes reach them. For a host that answers one
  // range per request, every remaining segment, one request each.
  Status FetchRemoteFrom(int64_t pos) {
    const int64_t size = download_.entry().Size;
    std::vector<http::ByteRange> ranges;
    const size_t most = single_ranges_ ? SIZE_MAX : kMaxRangesPerRequest;
    for (int64_t at = pos; at < size && ranges.size() < most;) {
      const PlanSegment seg = SegmentAt(at);
      if (seg.local < 0) ranges.push_back({at, seg.offset + seg.length - at});
      at = seg.offset + seg.length;
    }
    const http::RangeHandler handler = RangeAnswers();
    if (single_ranges_) {
      // The bytes between ranges joined into one come from the server,
      // where the local file has them too.
      const std::vector<http::ByteRange> joined = JoinCloseRanges(ranges, kSingleRangeGap);
      SingleRangeRequests how{client_, hosts_.connections, [this] { return RangeRequest(); },
                              stop_};
      return FetchSingleRanges(how, joined, size, handler);
    }
    auto st = http::FetchRanges(client_, RangeRequest(), ranges, size, handler);
    if (!st && http::IsSeveralRangesRefused(st.error())) {
      // Nothing of that answer was taken: the same bytes are asked for
      // again, one range per request.
      single_ranges_ = true;
      if (hosts_.connections == nullptr || hosts_.connections->NoteSingleRanges(host_)) {
        if (hosts_.on_single_ranges) hosts_.on_single_ranges(host_, st.error());
      }
      return {};
    }
    return st;
  }

  http::Request RangeRequest() const {
    http::Request request = FileRequest(address_);
    if (!download_.validator().empty()) {
      request.headers.push_back({"If-Range", download_.validator()});
    }
    return request;
  }

  // What every answer to a range request is given to: a whole file starts
  // the download over, the ranges' bytes follow the local copies before
  // them.
  http::RangeHandler RangeAnswers() {
    http::RangeHandler handler;
    handler.on_head = [this](const http::ResponseHead& head, bool whole) -> Status {
      if (whole) {
        // The range was ignored (or the file changed since the validator):
        // this answer is the whole file.
        whole_ = true;
        transfer_.whole_answer = true;
        if (auto st = download_.Restart(); !st) return st;
      }
      return download_.SetValidator(http::RangeValidator(head));
    };
    handler.on_bytes = [this](int64_t offset, std::string_view bytes) -> Status {
      if (!whole_) {
        if (auto st = CopyLocalUntil(offset); !st) return st;
      }
      if (offset != download_.bytes()) {
        return Fail(http::RangeRefusedError(
            Sprintf("bytes en %d, esperados en %d", offset, download_.bytes())));
      }
      return Received(bytes);
    };
    handler.on_received = [this](int64_t n) { transfer_.transferred += n; };
    return handler;
  }

  Status Received(std::string_view bytes) {
    if (stop_ && stop_()) return Fail(DownloadStoppedError());
    return download_.Add(bytes);
  }

  // Copies the plan's local bytes from the download's end up to end.
  Status CopyLocalUntil(int64_t end) {
    while (download_.bytes() < end) {
      if (stop_ && stop_()) return Fail(DownloadStoppedError());
      const int64_t pos = download_.bytes();
      const PlanSegment seg = SegmentAt(pos);
      if (seg.local < 0) {
        return Fail(http::RangeRefusedError(Sprintf("bytes desde %d sin pedir", pos)));
      }
      const int64_t n = std::min<int64_t>({end, seg.offset + seg.length, pos + kCopyChunk}) - pos;
      if (!buffer_) buffer_ = std::make_unique<char[]>(kCopyChunk);
      if (auto st =
              local_->Read(seg.local + (pos - seg.offset), buffer_.get(), static_cast<size_t>(n));
          !st) {
        return st;
      }
      if (auto st = download_.Add(std::string_view(buffer_.get(), static_cast<size_t>(n))); !st) {
        return st;
      }
      transfer_.reused += n;
    }
    return {};
  }

  // The segment holding byte pos; without a plan, all of the file is the
  // server's.
  PlanSegment SegmentAt(int64_t pos) {
    if (plan_ == nullptr || whole_) return PlanSegment{0, download_.entry().Size, -1};
    const auto& segs = plan_->segments;
    // Positions only grow within an attempt: the search starts at the last
    // segment found.
    if (hint_ >= segs.size() || segs[hint_].offset > pos) hint_ = 0;
    while (hint_ < segs.size() && segs[hint_].offset + segs[hint_].length <= pos) ++hint_;
    if (hint_ == segs.size()) return PlanSegment{pos, download_.entry().Size - pos, -1};
    return segs[hint_];
  }

  static constexpr int64_t kCopyChunk = 256 * 1024;

  http::Client& client_;
  std::string_view address_;
  PartialDownload& download_;
  const BuildPlan* plan_;
  const std::function<bool()>& stop_;
  PatchTransfer& transfer_;
  const PatchRangeHosts& hosts_;
  const std::string host_;
  std::optional<LocalReader> local_;
  std::unique_ptr<char[]> buffer_;
  size_t hint_ = 0;
  bool whole_ = false;
  bool single_ranges_ = false;  // one range per request to this host
};

}  // namespace

std::string_view PatchFallBackName(PatchFallBack why) {
  switch (why) {
    case PatchFallBack::kNone:
      return "";
    case PatchFallBack::kIndex:
      return "index";
    case PatchFallBack::kLocal:
      return "local";
    case PatchFallBack::kWholeAnswer:
      return "whole-answer";
    case PatchFallBack::kRangesRefused:
      return "ranges-refused";
    case PatchFallBack::kDigest:
      return "digest";
  }
  return "";
}

Error DownloadStoppedError() {
  return Error(std::string(kDownloadStoppedMessage), nullptr,
               std::make_error_code(std::errc::operation_canceled));
}

bool IsDownloadStopped(const Error& e) {
  return e.code() == std::make_error_code(std::errc::operation_canceled);
}

std::expected<void, AttemptFailure> FetchPatchFileOnce(
    http::Client& client, std::string_view address, PartialDownload& download,
    const BuildPlan* plan, const std::function<bool()>& stop, PatchTransfer& transfer,
    const PatchRangeHosts& hosts) {
  return Attempt(client, address, download, plan, stop, transfer, hosts).Run();
}

Status DownloadPatchFile(http::Client* client, std::string_view address, std::string_view target,
                         const PatchChunkProgress& progress, const PatchFile& file,
                         const std::function<bool()>& stop) {
  std::unique_ptr<http::Client> own;
  if (client == nullptr) {
    own = http::NewClient(std::nullopt);
    client = own.get();
  }
  PartialDownload download{std::string(target), file, progress};
  PatchTransfer transfer;
  auto done = FetchPatchFileOnce(*client, address, download, nullptr, stop, transfer);
  if (!done) return Fail(done.error().error);
  return {};
}

std::chrono::milliseconds PatchRetryPause(int attempt, const Error& error, int mismatches) {
  if (!IsContentMismatch(error) || mismatches < 1) return (attempt - 1) * kPatchRetryPause;
  std::chrono::milliseconds pause = kPatchMismatchPause;
  for (int i = 1; i < mismatches && pause < kPatchMismatchPauseMax; ++i) pause *= 2;
  return std::min(pause, kPatchMismatchPauseMax);
}

Status FetchPatchFile(http::Client& client, std::string_view address, PartialDownload& download,
                      const BuildPlan* plan, const PatchRetryHooks& hooks,
                      PatchTransfer& transfer) {
  std::optional<Error> last;
  bool fell_back = false;
  auto fall_back = [&](const Error& why) {
    fell_back = true;
    plan = nullptr;
    download.Discard();
    transfer.fall_back =
        http::IsRangeRefused(why) ? PatchFallBack::kRangesRefused : PatchFallBack::kDigest;
    if (hooks.on_fall_back) hooks.on_fall_back(why);
  };
  int mismatches = 0;
  for (int attempt = 1; attempt <= kPatchDownloadAttempts; ++attempt) {
    if (hooks.stop && hooks.stop()) return Fail(DownloadStoppedError());
    if (hooks.on_attempt) hooks.on_attempt(attempt);
    if (attempt > 1) {
      auto pause = PatchRetryPause(attempt, *last, mismatches);
      if (hooks.sleep) {
        hooks.sleep(pause);
      } else {
        std::this_thread::sleep_for(pause);
      }
    }
    const bool had_whole_answer = transfer.whole_answer;
    auto done =
        FetchPatchFileOnce(client, address, download, plan, hooks.stop, transfer, hooks.hosts);
    if (transfer.whole_answer && !had_whole_answer && !fell_back) {
      // The answer itself was the whole file: no further request is needed
      // for the fall-back, only the plan is given up.
      fell_back = true;
      plan = nullptr;
      transfer.fall_back = PatchFallBack::kWholeAnswer;
      if (hooks.on_fall_back) {
        hooks.on_fall_back(
            Error("el servidor respondió con el archivo entero a una petición de rangos"));
      }
    }
    if (done) return {};
    if (IsDownloadStopped(done.error().error) || (hooks.stop && hooks.stop())) {
      return Fail(DownloadStoppedError());
    }
    if (IsContentMismatch(done.error().error)) ++mismatches;
    if (done.error().fall_back) {
      if (!fell_back) {
        fall_back(done.error().error);
        attempt = 0;  // the whole file gets the full count of attempts
        continue;
      }
      download.Discard();
    }
    if (hooks.on_failure) hooks.on_failure(attempt, done.error().error);
    last = done.error().error;
  }
  return Fail(*last);
}

}  // namespace common
