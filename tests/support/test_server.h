#pragma once
// An in-process HTTP server on 127.0.0.1 and a free port, for tests that
// need real HTTP. Register handlers on server() before Start().

#include <memory>
#include <string>
#include <thread>

#include <httplib.h>

namespace testing_support {

class TestServer {
 public:
  TestServer();
  ~TestServer();  // stops the server and joins its thread
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  httplib::Server& server() { return *server_; }
  // Binds to 127.0.0.1 on a free port and serves on a background thread.
  void Start();
  int port() const { return port_; }
  // "http://127.0.0.1:PORT" followed by path.
  std::string URL(const std::string& path) const;

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace testing_support
