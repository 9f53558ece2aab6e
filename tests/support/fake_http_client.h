#pragma once
// A scripted HTTP client for tests that need no sockets: answers are queued
// per address (without its query), each a status with body pieces or a
// transport error; every request is logged. The last answer of an address
// repeats once its queue is down to one. Unknown addresses answer 404.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/net/http.h"

namespace testing_support {

struct FakeAnswer {
  int status = 200;
  std::vector<std::string> pieces;   // the body, handed over piece by piece
  std::optional<std::string> error;  // a transport error after the pieces
  std::vector<common::http::Header> headers;  // of the answer's head
};

class FakeHttpClient : public common::http::Client {
 public:
  // Queues an answer for address (compared without its query).
  void Answer(const std::string& address, FakeAnswer answer);

  common::Result<common::http::ResponseHead> Get(
      const common::http::Request& request, const common::http::ResponseHandler& handler) override;

  // Every request's full address, in order.
  std::vector<std::string> requests();
  // Every request's Range header ("" without one), in order.
  std::vector<std::string> ranges();
  int count(const std::string& address);

 private:
  std::mutex mu_;
  std::map<std::string, std::vector<FakeAnswer>> answers_;
  std::vector<std::string> log_;
  std::vector<std::string> ranges_;
};

}  // namespace testing_support
