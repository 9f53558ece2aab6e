/*
 * Computes SHA-256 digests of files on a fixed set of worker threads. Submit queues a path and
 * returns a ticket; Take waits until that ticket's result is in done_ and removes it, so each
 * ticket is taken once. The destructor drops queued work and tells running digests to stop before
 * joining the workers.
 */
#include "common/patcher/file_hash_pool.h"

#include "common/os/file_sha256.h"

namespace common {
size_t DefaultHashThreads() {
  // hardware_concurrency returns 0 when it cannot tell, so at least one thread runs.
  size_t n = std::thread::hardware_concurrency();
  if (n == 0) n = 1;
  // Beyond a few threads the disk, not the processor, sets the pace.
  return n > 8 ? 8 : n;
}

FileHashPool::FileHashPool(size_t threads) {
  if (threads == 0) threads = DefaultHashThreads();
  workers_.reserve(threads);
  for (size_t i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
}

FileHashPool::~FileHashPool() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
    // Queued paths are dropped unhashed; stop_ lets a digest already running end early.
    queue_.clear();
    stop_.store(true);
  }
  work_cv_.notify_all();
  for (std::thread& t : workers_) t.join();
}

size_t FileHashPool::Submit(std::string path) {
  size_t ticket;
  {
    std::lock_guard<std::mutex> lock(mu_);
    ticket = next_ticket_++;
    queue_.emplace_back(ticket, std::move(path));
  }
  work_cv_.notify_one();
  return ticket;
}

Result<std::string> FileHashPool::Take(size_t ticket) {
  std::unique_lock<std::mutex> lock(mu_);
  done_cv_.wait(lock, [&] { return done_.count(ticket) > 0; });
  auto it = done_.find(ticket);
  Result<std::string> out = std::move(it->second);
  done_.erase(it);
  return out;
}

void FileHashPool::Work() {
  for (;;) {
    std::pair<size_t, std::string> job;
    {
      std::unique_lock<std::mutex> lock(mu_);
      work_cv_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    // A pool being torn down must not wait for a digest nobody will read.
    auto file_digest = os::DigestFile(job.second, &stop_);
    Result<std::string> digest =
        file_digest ? Result<std::string>(std::move(file_digest->SHA256)) : Fail(file_digest.error());
    {
      std::lock_guard<std::mutex> lock(mu_);
      done_.emplace(job.first, std::move(digest));
    }
    // notify_all, since several Take calls may be waiting, each for its own ticket.
    done_cv_.notify_all();
  }
}

}  // namespace common
