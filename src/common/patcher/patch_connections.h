#pragma once
// What the connections of one patch run share (RunPatchLoop makes one per
// run): the hosts found to answer a request for several ranges with the
// whole file, asked for one range per request from then on, and the count
// of connections in use, so that a file's single-range requests may go over
// connections no other file's fetch needs meanwhile. Safe to use from every
// fetching thread at once.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/net/http.h"

namespace common {

class PatchConnections {
 public:
  // A connection counted as in use until the lease ends: a fetching
  // thread's own (Hold), or one lent with a client of its own (TryLend).
  class Lease {
   public:
    Lease(Lease&& other) noexcept;
    Lease& operator=(Lease&&) = delete;
    ~Lease();
    // The lent connection's client; null for Hold's.
    http::Client* client() const { return client_.get(); }

   private:
    friend class PatchConnections;
    Lease(PatchConnections* owner, std::unique_ptr<http::Client> client)
        : owner_(owner), client_(std::move(client)) {}
    PatchConnections* owner_;
    std::unique_ptr<http::Client> client_;
  };

  // At most connections (download_connections, clamped to 1 to
  // kMaxDownloadConnections) in use at once; new_client makes the clients
  // lent (null: none is ever lent).
  PatchConnections(int64_t connections, std::function<std::unique_ptr<http::Client>()> new_client);
  PatchConnections(const PatchConnections&) = delete;
  PatchConnections& operator=(const PatchConnections&) = delete;

  // The host an address belongs to, as the record keys and the log names
  // it: "scheme://host[:port]" without user or password; the address itself
  // when it does not parse.
  static std::string HostOf(std::string_view address);

  // Whether host is asked for one range per request.
  bool SingleRanges(std::string_view host) const;
  // Records host as one to ask for one range per request; true only for
  // the first call for that host, whose caller tells it.
  bool NoteSingleRanges(std::string_view host);

  // For a fetching thread around each file's fetch: waits until fewer than
  // the limit are in use, ahead of any lending.
  Lease Hold();
  // A connection with its own client (kept for the run and lent again),
  // when fewer than the limit are in use and no fetching thread waits;
  // nullopt otherwise.
  std::optional<Lease> TryLend();

 private:
  void Return(std::unique_ptr<http::Client> client);

  const int64_t limit_;
  const std::function<std::unique_ptr<http::Client>()> new_client_;
  mutable std::mutex mu_;
  std::condition_variable freed_;
  std::set<std::string, std::less<>> single_ranges_;
  std::vector<std::unique_ptr<http::Client>> idle_;  // lent before, free now
  int64_t in_use_ = 0;
  int64_t waiting_ = 0;  // fetching threads in Hold
};

}  // namespace common
