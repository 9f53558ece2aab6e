#pragma once
// Who may use the administration endpoints (/admin/*): a program on this
// machine that shows the token the server was started with, in a request
// that no web page can make. Behind a reverse proxy every request comes from
// loopback, so the address alone proves nothing.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <httplib.h>

#include "common/base/error.h"

namespace cms {

// The header that carries the token. Never a cookie or a query string: a
// browser sends cookies by itself, and addresses end up in logs.
inline constexpr const char* kAdminTokenHeader = "X-Brightfold-Admin-Token";

// The token kept in file (surrounding white space ignored); fails unless it
// is 16 to 256 visible ASCII characters.
common::Result<std::string> ReadAdminToken(const std::string& file);

class AdminAccess {
 public:
  explicit AdminAccess(std::string_view token);

  // 0 when req may reach an administration endpoint, else the status to
  // answer with, which gives no reason: 403 for a request from another
  // machine, with an Origin header or a cross-site Sec-Fetch-Site, or without
  // the right token; 415 for a POST or a body whose content type is not
  // application/json or application/x-brightfold-admin (form types are what a
  // page can send without asking first).
  int Refusal(const httplib::Request& req) const;

 private:
  std::array<uint8_t, 32> digest_;
};

}  // namespace cms
