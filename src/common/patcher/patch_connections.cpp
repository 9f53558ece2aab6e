/*
 * Counts the connections of one run against a clamped limit, so that a connection value of 0
 * becomes 1. Hold waits on freed_ until a slot is free. TryLend takes a slot only while no Hold
 * waits and returns a client reused from idle_ or newly made. Each Lease gives its slot back on
 * destruction through Return, which parks a lent client in idle_ and wakes every waiter.
 */
#include "common/patcher/patch_connections.h"

#include <algorithm>

#include "common/base/url.h"
#include "common/config/config.h"

namespace common {

PatchConnections::Lease::Lease(Lease&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), client_(std::move(other.client_)) {}

// A moved-from lease has a null owner, so a slot is given back only once, by the last holder.
PatchConnections::Lease::~Lease() {
  if (owner_ != nullptr) owner_->Return(std::move(client_));
}

PatchConnections::PatchConnections(int64_t connections,
                                   std::function<std::unique_ptr<http::Client>()> new_client)
    : limit_(std::clamp<int64_t>(connections, 1, kMaxDownloadConnections)),
      new_client_(std::move(new_client)) {}

std::string PatchConnections::HostOf(std::string_view address) {
  auto u = url::Parse(address);
  if (!u || u->scheme.empty() || u->host.empty()) return std::string(address);
  return u->scheme + "://" + u->host;
}

bool PatchConnections::SingleRanges(std::string_view host) const {
  std::lock_guard lock(mu_);
  return single_ranges_.find(host) != single_ranges_.end();
}

bool PatchConnections::NoteSingleRanges(std::string_view host) {
  std::lock_guard lock(mu_);
  return single_ranges_.emplace(host).second;
}

PatchConnections::Lease PatchConnections::Hold() {
  std::unique_lock lock(mu_);
  // Counted before waiting so that TryLend sees a fetching thread queued and stops lending, which
  // lets Hold go first.
  ++waiting_;
  freed_.wait(lock, [this] { return in_use_ < limit_; });
  --waiting_;
  ++in_use_;
  return Lease(this, nullptr);
}

std::optional<PatchConnections::Lease> PatchConnections::TryLend() {
  std::unique_ptr<http::Client> client;
  {
    std::lock_guard lock(mu_);
    if (!new_client_ || in_use_ >= limit_ || waiting_ > 0) return std::nullopt;
    ++in_use_;
    if (!idle_.empty()) {
      client = std::move(idle_.back());
      idle_.pop_back();
    }
  }
  // Made outside the lock: a client may take a while to set up.
  if (!client) client = new_client_();
  // The slot counted above is given back, which also wakes any Hold that began waiting meanwhile.
  if (!client) {
    Return(nullptr);
    return std::nullopt;
  }
  return Lease(this, std::move(client));
}

void PatchConnections::Return(std::unique_ptr<http::Client> client) {
  {
    std::lock_guard lock(mu_);
    --in_use_;
    if (client) idle_.push_back(std::move(client));
  }
  // All waiters are woken after the lock is released; each of them rechecks in_use_ against
  // limit_.
  freed_.notify_all();
}

}  // namespace common
