#include "support/test_server.h"

#include <chrono>
#include <stdexcept>

namespace testing_support {

TestServer::TestServer() : server_(std::make_unique<httplib::Server>()) {}

TestServer::TestServer(std::unique_ptr<httplib::Server> server, std::string scheme)
    : server_(std::move(server)), scheme_(std::move(scheme)) {}

TestServer::~TestServer() {
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

void TestServer::Start() {
  // One request per connection: an idle kept-alive connection (WinHTTP
  // pools them beyond the client's life) would hold stop() for the whole
  // keep-alive time-out.
  if (keep_alive_) {
    server_->set_keep_alive_max_count(100);
    server_->set_keep_alive_timeout(1);
  } else {
    server_->set_keep_alive_max_count(1);
  }
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("test server: cannot bind 127.0.0.1");
  // The port is fixed by binding before the thread starts listening, so port() is valid as soon as
  // Start returns.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!server_->is_running()) {
    if (std::chrono::steady_clock::now() > deadline)
      throw std::runtime_error("test server: not listening after 30 s");
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::string TestServer::URL(const std::string& path) const {
  return scheme_ + "://127.0.0.1:" + std::to_string(port_) + path;
}

int UnusedLoopbackPort() {
  // The server stops when gone leaves scope, so the returned port is free again, though any
  // process may take it afterwards.
  TestServer gone;
  gone.Start();
  return gone.port();
}

}  // namespace testing_support
