#include "common/patcher/single_ranges.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "common/patcher/download.h"

namespace common {
namespace {

// How often the calling thread asks for a stop while a lent range is on
// its way.
constexpr std::chrono::milliseconds kLentStopPoll{50};

// One range fetched on a lent connection. The worker fills it in, then
// sets done under the fetch's lock; the calling thread reads it only after.
struct LentRange {
  http::ByteRange range;
  std::thread worker;
  http::ResponseHead head;
  std::string bytes;
  int64_t received = 0;
  bool usable = false;  // a 206 with every byte of the range
  bool done = false;
};

class SingleRangeFetch {
 public:
  SingleRangeFetch(const SingleRangeRequests& how, std::span<const http::ByteRange> ranges,
                   int64_t complete, const http::RangeHandler& handler)
      : how_(how), ranges_(ranges), complete_(complete), handler_(handler) {}
  SingleRangeFetch(const SingleRangeFetch&) = delete;
  SingleRangeFetch& operator=(const SingleRangeFetch&) = delete;
  ~SingleRangeFetch() { CancelLent(); }

  Status Run() {
    for (size_t i = 0; i < ranges_.size(); ++i) {
      if (how_.stop && how_.stop()) return Fail(DownloadStoppedError());
      // From the second range on: by then an answer gave the validator
      // that the lent requests carry.
      if (i > 0) Lend(i + 1);
      if (auto it = lent_.find(i); it != lent_.end()) {
        std::unique_ptr<LentRange> lent = std::move(it->second);
        lent_.erase(it);
        if (!WaitFor(*lent)) {
          lent_.emplace(i, std::move(lent));  // ended with the others
          return Fail(DownloadStoppedError());
        }
        lent->worker.join();
        if (handler_.on_received && lent->received > 0) handler_.on_received(lent->received);
        if (lent->usable) {
          if (handler_.on_head) {
            if (auto st = handler_.on_head(lent->head, false); !st) return st;
          }
          if (auto st = handler_.on_bytes(lent->range.offset, lent->bytes); !st) return st;
          continue;
        }
        // Asked again below, on the file's own connection.
      }
      bool whole = false;
      if (auto st = OnOwnConnection(i, whole); !st) return st;
      if (whole) return {};
    }
    return {};
  }

 private:
  Status OnOwnConnection(size_t i, bool& whole) {
    http::RangeHandler h = handler_;
    h.on_head = [this, &whole](const http::ResponseHead& head, bool w) -> Status {
      whole = w;
      return handler_.on_head ? handler_.on_head(head, w) : Status{};
    };
    return http::FetchRanges(how_.client, how_.request(), ranges_.subspan(i, 1), complete_, h);
  }

  // Starts lent requests for the short ranges from index from on, as long
  // as connections are free and fewer than kLentRangesAhead are pending.
  void Lend(size_t from) {
    if (how_.connections == nullptr) return;
    for (size_t j = from; j < ranges_.size() && j < from + kLentRangesAhead; ++j) {
      if (lent_.size() >= kLentRangesAhead) return;
      if (lent_.count(j) || ranges_[j].length > kLentRangeBytes) continue;
      auto lease = how_.connections->TryLend();
      if (!lease) return;
      auto lent = std::make_unique<LentRange>();
      lent->range = ranges_[j];
      LentRange* r = lent.get();
      lent->worker = std::thread(
          [this, r, request = how_.request(), lease = std::move(*lease)]() mutable {
            FetchLent(*r, lease, std::move(request));
          });
      lent_.emplace(j, std::move(lent));
    }
  }

  // On the worker's thread.
  void FetchLent(LentRange& r, PatchConnections::Lease& lease, http::Request request) {
    http::RangeHandler h;
    h.on_head = [&r](const http::ResponseHead& head, bool whole) -> Status {
      // A whole answer is left unread here: its turn reads it, once.
      if (whole) return Fail(Error("el archivo entero"));
      r.head = head;
      r.bytes.reserve(static_cast<size_t>(r.range.length));
      return {};
    };
    h.on_bytes = [this, &r](int64_t, std::string_view bytes) -> Status {
      if (cancel_.load()) return Fail(DownloadStoppedError());
      r.bytes.append(bytes);
      return {};
    };
    h.on_received = [&r](int64_t n) { r.received += n; };
    auto st = http::FetchRanges(*lease.client(), std::move(request),
                                std::span<const http::ByteRange>(&r.range, 1), complete_, h);
    const bool usable = st && static_cast<int64_t>(r.bytes.size()) == r.range.length;
    {
      // The connection is free again before anyone learns the range is in.
      PatchConnections::Lease done_with = std::move(lease);
    }
    {
      std::lock_guard lock(mu_);
      r.usable = usable;
      r.done = true;
    }
    arrived_.notify_all();
  }

  // Whether r arrived before a stop was asked for.
  bool WaitFor(LentRange& r) {
    for (;;) {
      {
        std::unique_lock lock(mu_);
        if (arrived_.wait_for(lock, kLentStopPoll, [&r] { return r.done; })) return true;
      }
      if (how_.stop && how_.stop()) return false;
    }
  }

  // Ends every lent request still pending and counts what it received.
  void CancelLent() {
    cancel_.store(true);
    for (auto& [j, lent] : lent_) {
      lent->worker.join();
      if (handler_.on_received && lent->received > 0) handler_.on_received(lent->received);
    }
    lent_.clear();
  }

  const SingleRangeRequests& how_;
  std::span<const http::ByteRange> ranges_;
  const int64_t complete_;
  const http::RangeHandler& handler_;
  std::map<size_t, std::unique_ptr<LentRange>> lent_;  // by index in ranges_
  std::atomic<bool> cancel_{false};
  std::mutex mu_;
  std::condition_variable arrived_;
};

}  // namespace

std::vector<http::ByteRange> JoinCloseRanges(std::span<const http::ByteRange> ranges,
                                             int64_t gap) {
  std::vector<http::ByteRange> out;
  for (const http::ByteRange& r : ranges) {
    if (!out.empty() && r.offset - out.back().end() < gap) {
      out.back().length = r.end() - out.back().offset;
    } else {
      out.push_back(r);
    }
  }
  return out;
}

Status FetchSingleRanges(const SingleRangeRequests& how, std::span<const http::ByteRange> ranges,
                         int64_t complete, const http::RangeHandler& handler) {
  return SingleRangeFetch(how, ranges, complete, handler).Run();
}

}  // namespace common
