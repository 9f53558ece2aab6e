#pragma once
// The one HTTP(S) client of the launcher: GET (and HEAD, for the operator's
// checks), default transport
// (certificates verified, redirects followed, proxies from the standard
// environment variables), one time-out for the whole exchange, status code,
// final URL, and the body streamed to the caller in chunks.
//
// Implementations: http_curl.cpp (libcurl, Linux) and http_winhttp.cpp
// (WinHTTP, Windows), chosen by CMake. Nothing else in the project opens a
// socket except test servers and the stand-in CMS.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/error.h"

namespace common::http {

struct Header {
  std::string name;
  std::string value;
};

struct Request {
  std::string url;
  std::vector<Header> headers;
  // This exchange's limit instead of the client's, so one client (one
  // connection pool, one WinHTTP session) serves requests whose limits
  // differ. Unset: the client's.
  std::optional<std::chrono::milliseconds> timeout = std::nullopt;
  // HEAD instead of GET: the head alone, no body is read.
  bool head_only = false;
};

// What arrived once the status line and headers of the last response (after
// redirects) were read.
struct ResponseHead {
  int status = 0;
  std::string final_url;
  // The last response's header fields in the order received, names as sent,
  // values without the blanks around them.
  std::vector<Header> headers;
};

// The value of the first header field named name (ASCII letter case
// ignored), or nullopt when the head has none.
std::optional<std::string_view> FindHeader(const ResponseHead& head, std::string_view name);

enum class Flow { kContinue, kStop };

struct ResponseHandler {
  // Called once with the head. Return false to leave the body unread; the
  // exchange then ends without error. Null: every body is read.
  std::function<bool(const ResponseHead&)> on_head;
  // Called for each piece of the body, in order. kStop ends the transfer
  // early without error; an error ends it and Get returns that error as is.
  std::function<Result<Flow>(std::string_view chunk)> on_chunk;
};

class Client {
 public:
  virtual ~Client() = default;

  // Sends a GET and streams the response to handler. Safe to call from one
  // thread at a time; exchanges of one client to the same server reuse its
  // connection when the server keeps it open. Returns the head of the
  // response, or an error: the transport's own text for name resolution,
  // connection, TLS, time-out and body read failures (a body cut short by the
  // server included), or the handler's error.
  virtual Result<ResponseHead> Get(const Request& request, const ResponseHandler& handler) = 0;
};

// A client of this platform. timeout bounds each whole exchange (connect,
// request, every redirect, headers and body); nullopt, zero or a negative
// duration means no limit. At most 10 redirects are followed.
std::unique_ptr<Client> NewClient(std::optional<std::chrono::milliseconds> timeout);

}  // namespace common::http
