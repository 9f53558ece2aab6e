/*
 * Wraps each real HTTP client the factory makes. A GET to any host other than localhost, ::1 or a
 * numeric 127.x address fails before it reaches the network. Every other request passes to the
 * real client unchanged.
 */
#include "support/loopback_only_client.h"

#include "common/base/format.h"
#include "common/base/url.h"
#include "common/net/http.h"

namespace testing_support {
namespace {

// An address of 127.0.0.0/8 written as numbers ("127.evil.test" is a name).
bool IsLoopbackHost(const std::string& host) {
  if (host == "localhost" || host == "::1") return true;
  return host.starts_with("127.") &&
         host.find_first_not_of("0123456789.") == std::string::npos;
}

class LoopbackOnlyClient final : public common::http::Client {
 public:
  explicit LoopbackOnlyClient(std::unique_ptr<common::http::Client> real)
      : real_(std::move(real)) {}

  common::Result<common::http::ResponseHead> Get(
      const common::http::Request& request,
      const common::http::ResponseHandler& handler) override {
    auto u = common::url::Parse(request.url);
    // An address that cannot be parsed is refused as well.
    if (!u || !IsLoopbackHost(u->Hostname())) {
      return common::Fail(
          common::Errorf("GET %q: not a loopback address (test)", request.url));
    }
    return real_->Get(request, handler);
  }

 private:
  std::unique_ptr<common::http::Client> real_;
};

}  // namespace

launcher::ClientFactory LoopbackOnlyClients() {
  return [](std::optional<std::chrono::milliseconds> timeout) -> std::unique_ptr<common::http::Client> {
    return std::make_unique<LoopbackOnlyClient>(common::http::NewClient(timeout));
  };
}

}  // namespace testing_support
