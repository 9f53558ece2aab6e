#pragma once
// A SHA-256 computed on a thread of its own from a small ring of buffers, so
// that a download goes on receiving and writing while its bytes are hashed.
// The thread starts with the first buffer handed over: a file that fits in
// one buffer is hashed on the caller's thread and costs no thread.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/base/sha256.h"

namespace common::os {

class DigestThread {
 public:
  DigestThread(size_t buffer_size, size_t buffers);
  ~DigestThread();
  DigestThread(const DigestThread&) = delete;
  DigestThread& operator=(const DigestThread&) = delete;

  size_t buffer_size() const { return buffer_size_; }
  // The buffer to fill next; waits while every buffer is queued.
  char* Buffer();
  // Queues the first n bytes of the buffer Buffer() returned.
  void Submit(size_t n);
  // Hashes data on this thread, after everything queued.
  void UpdateHere(std::string_view data);
  // Starts a fresh digest, dropping nothing queued: what was queued is
  // hashed into the old one first.
  void Reset();
  // The digest of everything given, as 64 lower-case hexadecimal digits.
  std::string FinishHex();

 private:
  void Drain();
  void Run();

  const size_t buffer_size_;
  std::vector<std::unique_ptr<char[]>> buffers_;
  std::unique_ptr<Sha256> hash_ = std::make_unique<Sha256>();

  std::mutex mu_;
  std::condition_variable changed_;
  std::deque<size_t> free_;                       // buffers ready to be filled
  std::deque<std::pair<size_t, size_t>> queued_;  // (buffer, bytes) to hash, in order
  bool hashing_ = false;                          // the thread holds a buffer
  bool stop_ = false;
  size_t current_ = SIZE_MAX;                     // the buffer handed out by Buffer()
  std::thread thread_;
};

}  // namespace common::os
