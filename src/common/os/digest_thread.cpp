/*
 * Buffer and Submit pass filled buffers to Run through queued_, and Run returns each to free_ once
 * hashed; all of it is guarded by mu_ and signalled on changed_. UpdateHere, Reset and FinishHex
 * drain first, so bytes reach the digest in the order given. Submit needs a Buffer call before it.
 */
#include "common/os/digest_thread.h"

namespace common::os {

DigestThread::DigestThread(size_t buffer_size, size_t buffers) : buffer_size_(buffer_size) {
  // Each buffer is allocated when first filled: most files need one.
  buffers_.resize(buffers);
  for (size_t i = 0; i < buffers; ++i) free_.push_back(i);
}

DigestThread::~DigestThread() {
  {
    std::lock_guard lock(mu_);
    // Run exits only on an empty queue, so whatever is queued is still hashed before the join.
    stop_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

char* DigestThread::Buffer() {
  std::unique_lock lock(mu_);
  // Calls repeated before Submit return the same buffer.
  if (current_ == SIZE_MAX) {
    changed_.wait(lock, [this] { return !free_.empty(); });
    current_ = free_.front();
    free_.pop_front();
    if (!buffers_[current_]) buffers_[current_] = std::make_unique<char[]>(buffer_size_);
  }
  return buffers_[current_].get();
}

void DigestThread::Submit(size_t n) {
  {
    std::lock_guard lock(mu_);
    queued_.push_back({current_, n});
    current_ = SIZE_MAX;
  }
  if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  changed_.notify_all();
}

void DigestThread::UpdateHere(std::string_view data) {
  Drain();
  hash_->Update(data);
}

void DigestThread::Reset() {
  Drain();
  hash_ = std::make_unique<Sha256>();
}

std::string DigestThread::FinishHex() {
  Drain();
  return hash_->FinishHex();
}

void DigestThread::Drain() {
  std::unique_lock lock(mu_);
  // An empty queue alone is not enough: Run may still be inside Update with the last buffer.
  changed_.wait(lock, [this] { return queued_.empty() && !hashing_; });
}

void DigestThread::Run() {
  std::unique_lock lock(mu_);
  for (;;) {
    changed_.wait(lock, [this] { return stop_ || !queued_.empty(); });
    if (queued_.empty()) return;  // stopping with nothing left
    auto [buffer, n] = queued_.front();
    queued_.pop_front();
    hashing_ = true;
    // Unlocked so that Buffer and Submit go on while hashing; no other method touches hash_ before
    // draining.
    lock.unlock();
    hash_->Update(std::string_view(buffers_[buffer].get(), n));
    lock.lock();
    hashing_ = false;
    free_.push_back(buffer);
    changed_.notify_all();
  }
}

}  // namespace common::os
