#include "common/patcher/patch_ahead.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/patcher/patch_step.h"

namespace common {
namespace {

// How often the loop's thread asks the observer for a stop while it waits.
constexpr std::chrono::milliseconds kStopPoll{50};

int64_t Connections(const PatchLoopInput& input) {
  return std::clamp<int64_t>(input.connections, 1, kMaxDownloadConnections);
}

// An observer call kept for the loop's thread. Null stands for showing the
// run's byte count (FileProgress), which only the loop's thread knows.
using Event = std::function<void(PatchLoopObserver&)>;

// One needed file between the thread that fetches it and the loop.
struct Slot {
  std::vector<Event> events;     // not yet told
  std::optional<Status> result;  // set once the fetch has ended
  FetchedPatchFile fetched;      // the fetching thread's until result is set
  int64_t bytes = 0;             // the most its download file held
};

class AheadLoop {
 public:
  AheadLoop(http::Client& client, os::Clock& clock, const PatchLoopInput& input,
            PatchConnections& connections, PatchLoopObserver& observer)
      : client_(client),
        clock_(clock),
        input_(input),
        connections_(connections),
        observer_(observer),
        slots_(input.needed.size()),
        window_(static_cast<size_t>(Connections(input)) * kFilesAheadPerConnection) {}
  AheadLoop(const AheadLoop&) = delete;
  AheadLoop& operator=(const AheadLoop&) = delete;
  ~AheadLoop() { StopFetching(); }

  Status Run();

 private:
  class Recorder;

  // The fetching side.
  void FetchFiles(http::Client& client);
  std::optional<size_t> Take();
  void Record(size_t j, Event event);
  void Progress(size_t j, int64_t bytes);
  void Finish(size_t j, Status result, FetchedPatchFile fetched);

  // The loop's side.
  void Start();
  bool WaitFor(size_t k);
  void Show(size_t k, bool always);
  void StopFetching();
  Status Stopped();
  Status Failed(size_t k, const Error& error);

  http::Client& client_;
  os::Clock& clock_;
  const PatchLoopInput& input_;
  PatchConnections& connections_;
  PatchLoopObserver& observer_;
  std::vector<std::unique_ptr<http::Client>> clients_;
  std::vector<std::thread> threads_;

  std::mutex mu_;
  std::condition_variable more_;   // a fetching thread may take another file
  std::condition_variable ready_;  // something for the loop's thread
  std::vector<Slot> slots_;
  const size_t window_;
  size_t next_ = 0;      // the next file to fetch
  size_t current_ = 0;   // the file the loop puts in place next
  size_t failed_ = std::numeric_limits<size_t>::max();  // the first that failed for good
  bool stop_ = false;
  bool moved_ = false;   // a byte count changed since the loop last looked
  int64_t in_place_ = 0; // the bytes of the files in place
  int64_t arriving_ = 0; // the bytes of the files not yet in place
  int64_t shown_ = 0;    // the count last shown
};

// The observer a fetching thread gives FetchNeededFile for file j: every
// call is kept for the loop's thread, and a stop is the loop's.
class AheadLoop::Recorder : public PatchLoopObserver {
 public:
  Recorder(AheadLoop& loop, size_t j) : loop_(loop), j_(j) {}

  void FileAddress(const PatchFile& f, std::string_view url) override {
    loop_.Record(j_, [&f, url = std::string(url)](PatchLoopObserver& o) { o.FileAddress(f, url); });
  }
  void Retrying(const PatchFile& f, int attempt) override {
    loop_.Record(j_, [&f, attempt](PatchLoopObserver& o) { o.Retrying(f, attempt); });
  }
  void AttemptFailed(const PatchFile& f, int attempt, std::string_view url,
                     const Error& error) override {
    loop_.Record(j_, [&f, attempt, url = std::string(url), error](PatchLoopObserver& o) {
      o.AttemptFailed(f, attempt, url, error);
    });
  }
  void FallBack(const PatchFile& f, const Error& why) override {
    loop_.Record(j_, [&f, why](PatchLoopObserver& o) { o.FallBack(f, why); });
  }
  void SingleRanges(const PatchFile& f, std::string_view host, const Error& why) override {
    loop_.Record(j_, [&f, host = std::string(host), why](PatchLoopObserver& o) {
      o.SingleRanges(f, host, why);
    });
  }
  bool StopRequested() override {
    std::lock_guard lock(loop_.mu_);
    return loop_.stop_;
  }

 private:
  AheadLoop& loop_;
  const size_t j_;
};

void AheadLoop::FetchFiles(http::Client& client) {
  while (auto j = Take()) {
    Recorder recorder(*this, *j);
    FetchedPatchFile fetched;
    Status st = [&] {
      const PatchConnections::Lease own = connections_.Hold();
      return FetchNeededFile(client, clock_, input_, connections_, *j, recorder,
                             [this, j = *j](int64_t bytes) { Progress(j, bytes); }, fetched);
    }();
    // A file that waits for its turn keeps its record, so that a run killed
    // meanwhile leaves it for the next run to take over.
    if (st) fetched.download->Keep();
    Finish(*j, std::move(st), std::move(fetched));
  }
}

std::optional<size_t> AheadLoop::Take() {
  std::unique_lock lock(mu_);
  auto done = [this] { return stop_ || next_ >= slots_.size() || next_ > failed_; };
  more_.wait(lock, [&] { return done() || next_ < current_ + window_; });
  if (done()) return std::nullopt;
  return next_++;
}

void AheadLoop::Record(size_t j, Event event) {
  {
    std::lock_guard lock(mu_);
    std::vector<Event>& events = slots_[j].events;
    // One count between two other calls is enough: it is read when shown.
    if (!event && !events.empty() && !events.back()) return;
    events.push_back(std::move(event));
  }
  ready_.notify_one();
}

void AheadLoop::Progress(size_t j, int64_t bytes) {
  if (bytes == 0) {
    Record(j, nullptr);
    return;
  }
  {
    std::lock_guard lock(mu_);
    Slot& slot = slots_[j];
    if (bytes <= slot.bytes) return;
    arriving_ += bytes - slot.bytes;
    slot.bytes = bytes;
    moved_ = true;
  }
  ready_.notify_one();
}

void AheadLoop::Finish(size_t j, Status result, FetchedPatchFile fetched) {
  {
    std::lock_guard lock(mu_);
    if (!result && !IsDownloadStopped(result.error())) failed_ = std::min(failed_, j);
    slots_[j].fetched = std::move(fetched);
    slots_[j].result = std::move(result);
  }
  ready_.notify_one();
  more_.notify_all();
}

void AheadLoop::Start() {
  threads_.emplace_back([this] { FetchFiles(client_); });
  for (int64_t i = 1; i < Connections(input_); ++i) {
    auto client = input_.new_client();
    if (!client) break;
    http::Client* c = client.get();
    clients_.push_back(std::move(client));
    threads_.emplace_back([this, c] { FetchFiles(*c); });
  }
}

// Tells the observer what the fetch of file k has done so far, until the
// fetch ends (true) or a stop is asked for (false).
bool AheadLoop::WaitFor(size_t k) {
  bool shown_once = false;
  for (;;) {
    std::vector<Event> events;
    bool ended = false;
    bool moved = false;
    {
      std::unique_lock lock(mu_);
      Slot& slot = slots_[k];
      ready_.wait_for(lock, kStopPoll,
                      [&] { return !slot.events.empty() || slot.result.has_value() || moved_; });
      events.swap(slot.events);
      ended = slot.result.has_value();
      moved = moved_;
      moved_ = false;
    }
    for (Event& e : events) {
      if (e) {
        e(observer_);
      } else {
        Show(k, /*always=*/true);
        shown_once = true;
      }
    }
    // Bytes of the files ahead count while this one is fetched, from the
    // moment its own count was first shown, as one at a time would.
    if (moved && shown_once) Show(k, /*always=*/false);
    if (ended) return true;
    if (observer_.StopRequested()) return false;
  }
}

void AheadLoop::Show(size_t k, bool always) {
  int64_t count;
  {
    std::lock_guard lock(mu_);
    count = in_place_ + arriving_;
  }
  if (count <= shown_ && !always) return;
  shown_ = std::max(shown_, count);
  observer_.FileProgress(k, input_.needed[k], shown_);
}

void AheadLoop::StopFetching() {
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  more_.notify_all();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
}

// What a stop leaves: every download file as it is, with its record, for
// the next run.
Status AheadLoop::Stopped() {
  StopFetching();
  return Fail(DownloadStoppedError());
}

// What a failure of file k leaves: the folder a sequential run would,
// apart from what an earlier run had kept for the files after k.
Status AheadLoop::Failed(size_t k, const Error& error) {
  StopFetching();
  for (size_t j = k + 1; j < slots_.size(); ++j) {
    FetchedPatchFile& fetched = slots_[j].fetched;
    if (!fetched.download) continue;
    if (fetched.kept_before) {
      fetched.download->Keep();
    } else {
      fetched.download->Discard();
    }
  }
  return Fail(error);
}

Status AheadLoop::Run() {
  Start();
  for (size_t k = 0; k < slots_.size(); ++k) {
    if (observer_.StopRequested()) return Stopped();
    {
      std::lock_guard lock(mu_);
      current_ = k;
    }
    more_.notify_all();
    if (!WaitFor(k)) return Stopped();

    const PatchFile& f = input_.needed[k];
    Slot& slot = slots_[k];
    const Status& result = *slot.result;
    if (!result) {
      if (IsDownloadStopped(result.error())) return Stopped();
      return Failed(k, result.error());
    }
    {
      std::lock_guard lock(mu_);
      arriving_ -= slot.bytes;
      in_place_ += f.Size;
      shown_ = std::max(shown_, in_place_ + arriving_);
    }
    auto put = PutNeededFileInPlace(k, f, slot.fetched, shown_, observer_);
    if (!put) return Failed(k, put.error());
    slot.fetched = FetchedPatchFile();
  }
  StopFetching();
  return {};
}

}  // namespace

Status RunPatchLoopAhead(http::Client& client, os::Clock& clock, const PatchLoopInput& input,
                         PatchConnections& connections, PatchLoopObserver& observer) {
  return AheadLoop(client, clock, input, connections, observer).Run();
}

}  // namespace common
