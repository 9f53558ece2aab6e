// The HTTP client on Windows: WinHTTP in synchronous mode.
//
// Redirects are followed here rather than by WinHTTP, so that each hop gets
// the proxy chosen for its own address, the limit is exactly ten, and the
// whole-exchange deadline spans every hop. WinHTTP's own time-outs are per
// phase; before each blocking call they are set to the time left. The
// functions come from the system folder's winhttp.dll (winhttp_api_win32.h).

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <map>
#include <mutex>
#include <utility>

#include "common/base/format.h"
#include "common/base/text.h"
#include "common/base/url.h"
#include "common/net/http.h"
#include "common/net/winhttp_api_win32.h"
#include "common/os/os_error.h"
#include "common/os/unique_handle_win32.h"
#include "common/os/win32_text.h"

namespace common::http {
namespace {

using Clock = std::chrono::steady_clock;
using os::Narrow;
using os::Widen;

constexpr int kMaxRedirects = 10;
constexpr DWORD kReadChunk = 64 * 1024;

// Closes h; there is an h to close only once the functions were loaded.
BOOL WINAPI CloseInternetHandle(HINTERNET h) {
  auto api = WinHttpFunctions();
  return api ? (*api)->WinHttpCloseHandle(h) : FALSE;
}

// Owns one HINTERNET (session, connection or request).
using InternetHandle = os::UniqueHandle<HINTERNET, &CloseInternetHandle>;

// "GET "<url>": <the system's text for code>".
Error ExchangeError(std::string_view url, DWORD code) {
  return os::SystemError("GET", Quote(url::RedactedURL(url)), static_cast<int>(code));
}

Error LastExchangeError(std::string_view url) {
  DWORD code = GetLastError();
  // Wine reports a receive time-out as the socket's error.
  if (code == WSAETIMEDOUT) code = ERROR_WINHTTP_TIMEOUT;
  return ExchangeError(url, code);
}

// The end of the whole exchange, if there is one.
class Deadline {
 public:
  explicit Deadline(std::optional<std::chrono::milliseconds> timeout) {
    if (timeout.has_value() && timeout->count() > 0) at_ = Clock::now() + *timeout;
  }

  // Sets every WinHTTP phase time-out of h to the time left (0, WinHTTP's
  // "infinite", without a deadline). False once the deadline has passed.
  bool Apply(const WinHttpApi& api, HINTERNET h) const {
    int ms = 0;
    if (at_.has_value()) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*at_ - Clock::now());
      if (left.count() <= 0) return false;
      ms = static_cast<int>(std::min<int64_t>(left.count(), INT_MAX));
    }
    api.WinHttpSetTimeouts(h, ms, ms, ms, ms);
    // Waiting for the response's head has a time-out of its own.
    DWORD head_ms = static_cast<DWORD>(ms);
    api.WinHttpSetOption(h, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &head_ms, sizeof head_ms);
    return true;
  }

 private:
  std::optional<Clock::time_point> at_;
};

// An environment variable of this process, or empty text.
std::string EnvValue(const wchar_t* name) {
  DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) return "";
  std::wstring value(n, L'\0');
  n = GetEnvironmentVariableW(name, value.data(), n);
  value.resize(n);
  return Narrow(value);
}

// Whether host is exempt from proxying by a no_proxy list: "*", or entries
// naming the host or one of its parent domains (a leading "." is optional),
// with an optional port that is ignored.
bool NoProxyMatches(std::string_view list, const std::string& host) {
  std::string h = AsciiLower(host);
  while (!list.empty()) {
    size_t comma = list.find(',');
    std::string entry = AsciiLower(TrimSpace(list.substr(0, comma)));
    list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    if (entry.empty()) continue;
    if (entry == "*") return true;
    if (entry.starts_with("[")) {
      entry = entry.substr(1, entry.find(']') - 1);
    } else if (size_t colon = entry.rfind(':');
               colon != std::string::npos && entry.find(':') == colon) {
      entry.resize(colon);
    }
    if (entry.starts_with(".")) entry.erase(0, 1);
    if (h == entry || (h.size() > entry.size() && h.ends_with("." + entry))) return true;
  }
  return false;
}

struct ProxyChoice {
  enum class Kind { kSystem, kDirect, kNamed } kind = Kind::kSystem;
  std::string server;  // host:port
  std::optional<url::Userinfo> user;
};

// The proxy for target by the standard environment variables; kSystem when
// they name no proxy at all, so the system's setting applies.
Result<ProxyChoice> ProxyFromEnvironment(const url::URL& target) {
  std::string http_proxy = EnvValue(L"HTTP_PROXY");
  std::string https_proxy = EnvValue(L"HTTPS_PROXY");
  ProxyChoice choice;
  if (http_proxy.empty() && https_proxy.empty()) return choice;
  bool secure = target.scheme == "https";
  const std::string& raw = secure ? https_proxy : http_proxy;
  const char* variable = secure ? "HTTPS_PROXY" : "HTTP_PROXY";
  choice.kind = ProxyChoice::Kind::kDirect;
  if (raw.empty() || NoProxyMatches(EnvValue(L"NO_PROXY"), target.Hostname())) return choice;

  std::string text(TrimSpace(raw));
  if (text.find("://") == std::string::npos) text = "http://" + text;
  // The variable's value may hold a password: messages name the variable.
  auto proxy = url::Parse(text);
  if (!proxy || proxy->host.empty()) return Fail(Errorf("invalid proxy address in %s", variable));
  if (proxy->scheme != "http") {
    return Fail(Errorf("unsupported proxy scheme %q in %s", proxy->scheme, variable));
  }
  choice.kind = ProxyChoice::Kind::kNamed;
  choice.server = proxy->host;
  bool has_port = choice.server.starts_with("[") ? choice.server.find("]:") != std::string::npos
                                                  : choice.server.find(':') != std::string::npos;
  if (!has_port) choice.server += ":80";
  choice.user = proxy->user;
  return choice;
}

// Proxy credentials from the proxy's address, for WinHTTP to answer a
// challenge with.
void ApplyProxyCredentials(const WinHttpApi& api, HINTERNET request, const ProxyChoice& choice) {
  if (!choice.user.has_value()) return;
  std::wstring name = Widen(choice.user->username);
  std::wstring password = Widen(choice.user->password);
  api.WinHttpSetOption(request, WINHTTP_OPTION_PROXY_USERNAME, name.data(),
                       static_cast<DWORD>(name.size()));
  api.WinHttpSetOption(request, WINHTTP_OPTION_PROXY_PASSWORD, password.data(),
                       static_cast<DWORD>(password.size()));
}

// A response header as text; empty when absent.
std::string QueryHeader(const WinHttpApi& api, HINTERNET request, DWORD what) {
  DWORD size = 0;
  api.WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER,
                          &size, WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return "";
  std::wstring value(size / sizeof(wchar_t), L'\0');
  if (!api.WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &size,
                               WINHTTP_NO_HEADER_INDEX)) {
    return "";
  }
  value.resize(size / sizeof(wchar_t));
  return Narrow(value);
}

// The response's header fields, from the raw header block (its first line is
// the status line).
std::vector<Header> ResponseHeaders(const WinHttpApi& api, HINTERNET request) {
  std::vector<Header> out;
  std::string raw = QueryHeader(api, request, WINHTTP_QUERY_RAW_HEADERS_CRLF);
  std::string_view rest = raw;
  bool status_line = true;
  while (!rest.empty()) {
    size_t end = rest.find("\r\n");
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 2);
    if (status_line) {
      status_line = false;
      continue;
    }
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) continue;
    out.push_back(Header{std::string(TrimSpace(line.substr(0, colon))),
                         std::string(TrimSpace(line.substr(colon + 1)))});
  }
  return out;
}

// The declared body length, when the body is framed by it (not chunked).
std::optional<uint64_t> DeclaredLength(const WinHttpApi& api, HINTERNET request) {
  if (!QueryHeader(api, request, WINHTTP_QUERY_TRANSFER_ENCODING).empty()) return std::nullopt;
  std::string text(TrimSpace(QueryHeader(api, request, WINHTTP_QUERY_CONTENT_LENGTH)));
  uint64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

// One hop: the request sent and the response's head received.
struct Hop {
  InternetHandle connection;
  InternetHandle request;
  int status = 0;
};

class WinHttpClient final : public Client {
 public:
  explicit WinHttpClient(std::optional<std::chrono::milliseconds> timeout)
      : timeout_(timeout), api_(WinHttpFunctions()) {}

  Result<ResponseHead> Get(const Request& request, const ResponseHandler& handler) override {
    // Without winhttp.dll in the system folder no request can be made.
    if (!api_) return Fail(Errorf("GET %q: %v", url::RedactedURL(request.url), api_.error()));
    Deadline deadline(request.timeout.has_value() ? request.timeout : timeout_);
    std::string current = request.url;
    std::optional<Hop> hop;
    for (int redirects = 0;; ++redirects) {
      hop.reset();  // the previous hop's request, then its connection
      auto sent = Send(current, request.head_only ? L"HEAD" : L"GET", request.headers, deadline);
      if (!sent) return Fail(sent.error());
      hop.emplace(std::move(*sent));
      if (hop->status < 300 || hop->status > 399) break;
      std::string location = QueryHeader(api(), hop->request.get(), WINHTTP_QUERY_LOCATION);
      if (location.empty()) break;
      if (redirects == kMaxRedirects) {
        return Fail(Errorf("GET %q: stopped after %d redirects", url::RedactedURL(request.url),
                           kMaxRedirects));
      }
      auto next = Resolve(current, location);
      if (!next) return Fail(next.error());
      current = std::move(*next);
    }

    ResponseHead head{hop->status, current, ResponseHeaders(api(), hop->request.get())};
    if (handler.on_head && !handler.on_head(head)) return head;
    if (request.head_only) return head;
    auto st = ReadBody(hop->request.get(), current, deadline, handler);
    if (!st) return Fail(st.error());
    return head;
  }

 private:
  const WinHttpApi& api() const { return **api_; }

  static Result<std::string> Resolve(const std::string& base, const std::string& location) {
    auto b = url::Parse(base);
    auto ref = url::Parse(location);
    if (!b || !ref) {
      return Fail(Errorf("GET %q: failed to parse Location header %q", url::RedactedURL(base), location));
    }
    return b->ResolveReference(*ref).String();
  }

  Result<Hop> Send(const std::string& address, const wchar_t* verb,
                   const std::vector<Header>& headers, const Deadline& deadline) {
    auto u = url::Parse(address);
    if (!u) return Fail(Errorf("GET %q: %v", url::RedactedURL(address), u.error()));
    if (u->scheme != "http" && u->scheme != "https") {
      return Fail(Errorf("GET %q: unsupported protocol scheme %q", url::RedactedURL(address), u->scheme));
    }
    if (u->host.empty()) return Fail(Errorf("GET %q: no host in request URL", url::RedactedURL(address)));
    bool secure = u->scheme == "https";
    INTERNET_PORT port = secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
    // host is "name", "name:port", "[v6]" or "[v6]:port".
    std::string_view authority = u->host;
    size_t port_at = authority.starts_with("[") ? authority.find("]:") : authority.rfind(':');
    if (port_at != std::string_view::npos) {
      if (authority[port_at] == ']') ++port_at;
      std::string_view digits = authority.substr(port_at + 1);
      authority = authority.substr(0, port_at);
      if (!digits.empty()) {
        unsigned value = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (ec != std::errc() || end != digits.data() + digits.size() || value == 0 ||
            value > 65535) {
          return Fail(Errorf("GET %q: invalid port %q", url::RedactedURL(address), digits));
        }
        port = static_cast<INTERNET_PORT>(value);
      }
    }
    std::string host(authority);
    std::string target = u->EscapedPath();
    if (target.empty()) target = "/";
    if (u->force_query || !u->raw_query.empty()) target += "?" + u->raw_query;

    auto proxy = ProxyFromEnvironment(*u);
    if (!proxy) return Fail(Errorf("GET %q: %v", url::RedactedURL(address), proxy.error()));
    auto session = Session(*proxy);
    if (!session) return Fail(ExchangeError(address, session.error()));

    Hop hop;
    hop.connection =
        InternetHandle(api().WinHttpConnect(*session, Widen(host).c_str(), port, 0));
    if (!hop.connection) return Fail(LastExchangeError(address));
    hop.request = InternetHandle(api().WinHttpOpenRequest(
        hop.connection.get(), verb, Widen(target).c_str(), /*pwszVersion=*/nullptr,
        WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, secure ? WINHTTP_FLAG_SECURE : 0));
    if (!hop.request) return Fail(LastExchangeError(address));
    HINTERNET req = hop.request.get();

    DWORD features = WINHTTP_DISABLE_REDIRECTS;
    if (!api().WinHttpSetOption(req, WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features)) {
      return Fail(LastExchangeError(address));
    }
    ApplyProxyCredentials(api(), req, *proxy);
    std::wstring header_block;
    for (const Header& h : headers) header_block += Widen(h.name + ": " + h.value + "\r\n");
    if (!header_block.empty() &&
        !api().WinHttpAddRequestHeaders(req, header_block.c_str(), static_cast<DWORD>(-1L),
                                        WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
      return Fail(LastExchangeError(address));
    }

    if (!deadline.Apply(api(), req)) return Fail(ExchangeError(address, ERROR_WINHTTP_TIMEOUT));
    if (!api().WinHttpSendRequest(req, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA,
                                  0, 0, 0)) {
      return Fail(LastExchangeError(address));
    }
    if (!deadline.Apply(api(), req)) return Fail(ExchangeError(address, ERROR_WINHTTP_TIMEOUT));
    if (!api().WinHttpReceiveResponse(req, /*lpReserved=*/nullptr)) {
      return Fail(LastExchangeError(address));
    }
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!api().WinHttpQueryHeaders(req, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                   WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                                   WINHTTP_NO_HEADER_INDEX)) {
      return Fail(LastExchangeError(address));
    }
    hop.status = static_cast<int>(status);
    return hop;
  }

  Status ReadBody(HINTERNET req, const std::string& address, const Deadline& deadline,
                  const ResponseHandler& handler) const {
    std::optional<uint64_t> declared = DeclaredLength(api(), req);
    uint64_t received = 0;
    std::string buffer;
    for (;;) {
      if (!deadline.Apply(api(), req)) return Fail(ExchangeError(address, ERROR_WINHTTP_TIMEOUT));
      DWORD available = 0;
      if (!api().WinHttpQueryDataAvailable(req, &available)) {
        return Fail(LastExchangeError(address));
      }
      if (available == 0) break;
      buffer.resize(std::min(available, kReadChunk));
      DWORD read = 0;
      if (!api().WinHttpReadData(req, buffer.data(), static_cast<DWORD>(buffer.size()), &read)) {
        return Fail(LastExchangeError(address));
      }
      if (read == 0) break;
      received += read;
      if (!handler.on_chunk) continue;
      auto flow = handler.on_chunk(std::string_view(buffer.data(), read));
      if (!flow) return Fail(flow.error());
      if (*flow == Flow::kStop) return {};
    }
    // WinHTTP reports a connection closed early as a normal end of the body.
    if (declared.has_value() && received < *declared) {
      return Fail(Errorf("GET %q: connection closed after %d of %d body bytes",
                         url::RedactedURL(address), received, *declared));
    }
    return {};
  }

  // The session for a proxy choice, opened on first use and kept for the
  // client's life so that its connections are reused. The proxy is set on
  // the session, where every WinHTTP (Wine's included) honours it.
  std::expected<HINTERNET, DWORD> Session(const ProxyChoice& choice) {
    std::string key = choice.kind == ProxyChoice::Kind::kNamed ? "named " + choice.server
                      : choice.kind == ProxyChoice::Kind::kDirect ? "direct"
                                                                   : "system";
    std::lock_guard lock(mu_);
    InternetHandle& session = sessions_[key];
    if (session) return session.get();
    switch (choice.kind) {
      case ProxyChoice::Kind::kSystem:
        // The system's setting, automatic configuration included (Windows
        // 8.1 and later); the plain default setting before that.
        session = InternetHandle(api().WinHttpOpen(/*pszAgentW=*/nullptr,
                                                   WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                                   WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS,
                                                   0));
        if (!session) {
          session = InternetHandle(api().WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                                     WINHTTP_NO_PROXY_NAME,
                                                     WINHTTP_NO_PROXY_BYPASS, 0));
        }
        break;
      case ProxyChoice::Kind::kDirect:
        session = InternetHandle(api().WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY,
                                                   WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS,
                                                   0));
        break;
      case ProxyChoice::Kind::kNamed:
        session = InternetHandle(api().WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NAMED_PROXY,
                                                   Widen(choice.server).c_str(),
                                                   WINHTTP_NO_PROXY_BYPASS, 0));
        break;
    }
    if (!session) return std::unexpected<DWORD>(GetLastError());
    // HTTP/2 where an https host offers it. Windows before 10 (1607) and
    // Wine refuse the option and keep speaking 1.1, which is as good.
    DWORD protocols = WINHTTP_PROTOCOL_FLAG_HTTP2;
    api().WinHttpSetOption(session.get(), WINHTTP_OPTION_ENABLE_HTTP_PROTOCOL, &protocols,
                           sizeof protocols);
    return session.get();
  }

  std::optional<std::chrono::milliseconds> timeout_;
  const Result<const WinHttpApi*> api_;
  std::mutex mu_;  // guards sessions_
  std::map<std::string, InternetHandle> sessions_;
};

}  // namespace

std::unique_ptr<Client> NewClient(std::optional<std::chrono::milliseconds> timeout) {
  return std::make_unique<WinHttpClient>(timeout);
}

}  // namespace common::http
