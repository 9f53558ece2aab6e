#pragma once
// Small documents over HTTP: the response status and at most a given number
// of body bytes.

#include <cstddef>
#include <string>

#include "common/net/http.h"

namespace common::http {

struct FetchedBody {
  int status = 0;
  std::string final_url;
  std::string body;  // read only for a status from 200 to 299
};

// GETs request with client. Only a 2xx body is read, and only up to limit
// bytes: the rest is cut silently (a JSON document cut this way then fails to
// decode). Transport and body read errors are returned unchanged.
Result<FetchedBody> FetchBody(Client& client, const Request& request, size_t limit);

inline bool IsSuccessStatus(int status) { return status >= 200 && status <= 299; }

}  // namespace common::http
