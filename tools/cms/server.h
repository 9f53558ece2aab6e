#pragma once
// The stand-in CMS: serves a site folder over HTTP with the addresses the
// launcher uses, logs one line per request, and injects faults on demand.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <httplib.h>

#include "admin_access.h"
#include "faults.h"
#include "site.h"

namespace cms {

class Server {
 public:
  // log receives one line per request (without line end). Without admin the
  // administration endpoints do not exist: their paths answer as any
  // unknown path does.
  Server(Site& site, FaultTable& faults, std::optional<AdminAccess> admin,
         std::function<void(const std::string&)> log);
  ~Server();

  // Binds host:port (port 0: a free one); returns the port or an error.
  common::Result<int> Bind(const std::string& host, int port);
  // Serves until Stop(); blocks.
  void Run();
  void Stop();

 private:
  using Content = std::function<void(const httplib::Request&, httplib::Response&,
                                     const std::optional<Fault>&)>;
  void Routes();
  // A handler that counts the request, lets its fault answer (a status, a
  // redirect, a stall, after any delay), or else serves content, which
  // shapes its body by the fault (truncated, oversized, replaced). Only
  // content that answers ranges (files: file_ranges.h) sees the request's;
  // every other answer is whole.
  enum class Ranges { kWhole, kAnswered };
  httplib::Server::Handler Serve(Content content, Ranges ranges = Ranges::kWhole);
  // Answers from the fault alone; false when content must still be served.
  bool Answer(const Fault& fault, const httplib::Request& req, httplib::Response& res);

  // The administration endpoints, which only callers admin_ lets through
  // reach.
  void AdminRoutes();

  Site& site_;
  FaultTable& faults_;
  std::optional<AdminAccess> admin_;
  std::function<void(const std::string&)> log_;
  httplib::Server http_;
  std::atomic<bool> stopping_{false};
};

}  // namespace cms
