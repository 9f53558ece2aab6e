#pragma once
// SHA-256 digests of files computed on worker threads, taken back in any
// order by ticket. Hashing is the costly part of checking a client folder or
// building a manifest, and it parallelises across files.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "common/base/error.h"

namespace common {

class FileHashPool {
 public:
  // threads 0: one per processor (at least one).
  explicit FileHashPool(size_t threads = 0);
  // Abandons queued work, stops a digest in progress at its next block and
  // joins the workers.
  ~FileHashPool();
  FileHashPool(const FileHashPool&) = delete;
  FileHashPool& operator=(const FileHashPool&) = delete;

  // Queues path; tickets count up from 0 and files are started in that order.
  size_t Submit(std::string path);
  // Waits for the digest of a ticket (64 lower-case hexadecimal digits) or the
  // error of reading the file, as FileSHA256 gives them. Each ticket is taken
  // once.
  Result<std::string> Take(size_t ticket);

  size_t threads() const { return workers_.size(); }

 private:
  void Work();

  std::mutex mu_;
  std::condition_variable work_cv_;
  std::condition_variable done_cv_;
  std::deque<std::pair<size_t, std::string>> queue_;
  std::unordered_map<size_t, Result<std::string>> done_;
  size_t next_ticket_ = 0;
  bool stopping_ = false;
  std::atomic<bool> stop_{false};  // read by a digest in progress
  std::vector<std::thread> workers_;
};

// The number of hashing threads that pays on this machine.
size_t DefaultHashThreads();

}  // namespace common
