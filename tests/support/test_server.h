#pragma once
// An in-process HTTP server on 127.0.0.1 and a free port, for tests that
// need real HTTP. Register handlers on server() before Start().

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <httplib.h>

namespace testing_support {

class TestServer {
 public:
  TestServer();
  // Serves with a server made elsewhere (an httplib::SSLServer with scheme
  // "https", for instance).
  TestServer(std::unique_ptr<httplib::Server> server, std::string scheme);
  ~TestServer();  // stops the server and joins its thread
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  httplib::Server& server() { return *server_; }
  // Lets a connection carry several requests (before Start()), for tests of
  // connection reuse. An idle connection then holds stop() for up to a
  // second.
  void AllowKeepAlive() { keep_alive_ = true; }
  // Binds to 127.0.0.1 on a free port and serves on a background thread.
  void Start();
  int port() const { return port_; }
  // "http://127.0.0.1:PORT" (or the scheme given) followed by path.
  std::string URL(const std::string& path) const;

 private:
  std::unique_ptr<httplib::Server> server_;
  std::string scheme_ = "http";
  bool keep_alive_ = false;
  std::thread thread_;
  int port_ = 0;
};

// A loopback port nobody listens on at the moment of asking (a server bound
// to a free port, then stopped): for an address where nothing answers, or a
// port for another server to take.
int UnusedLoopbackPort();

// Lets a handler stall (a server that never answers) while keeping the test
// in control: Release() ends every wait at once, so the server can stop
// without waiting for the stalled handlers. Declare it after the TestServer
// whose handlers use it, so it is released before the server stops.
class Stall {
 public:
  ~Stall() { Release(); }
  // Blocks until Release() or until at_most has passed.
  void Wait(std::chrono::milliseconds at_most) {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, at_most, [this] { return released_; });
  }
  void Release() {
    {
      std::lock_guard lock(mu_);
      released_ = true;
    }
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool released_ = false;
};

}  // namespace testing_support
