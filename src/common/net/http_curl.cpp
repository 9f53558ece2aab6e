// The HTTP client on Linux: libcurl's easy interface, one handle per exchange,
// with the connections shared between the exchanges of one client.

#include <curl/curl.h>

#include <climits>
#include <cstdlib>
#include <mutex>

#include "common/base/format.h"
#include "common/base/text.h"
#include "common/base/url.h"
#include "common/net/http.h"

namespace common::http {
namespace {

constexpr long kReceiveBuffer = 256 * 1024;

void GlobalInitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct ShareDeleter {
  void operator()(CURLSH* s) const { curl_share_cleanup(s); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;
using ShareHandle = std::unique_ptr<CURLSH, ShareDeleter>;

// The connection cache and name lookups one client's exchanges share, so a
// run of requests to one server (a file's ranges, say) keeps one
// connection. The locks make it safe even if the client's exchanges were
// ever to overlap.
class SharedConnections {
 public:
  SharedConnections() : share_(curl_share_init()) {
    if (!share_) return;
    curl_share_setopt(share_.get(), CURLSHOPT_LOCKFUNC, Lock);
    curl_share_setopt(share_.get(), CURLSHOPT_UNLOCKFUNC, Unlock);
    curl_share_setopt(share_.get(), CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  }
  // Null when libcurl could not make one: every exchange then connects anew.
  CURLSH* get() const { return share_.get(); }

 private:
  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<SharedConnections*>(user)->Mutex(data).lock();
  }
  static void Unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<SharedConnections*>(user)->Mutex(data).unlock();
  }
  std::mutex& Mutex(curl_lock_data data) {
    return data == CURL_LOCK_DATA_CONNECT ? connect_mu_ : other_mu_;
  }

  std::mutex connect_mu_, other_mu_;
  ShareHandle share_;  // after the mutexes: cleaned up while they still exist
};

// A non-empty environment variable, or nullptr.
const char* EnvValue(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? v : nullptr;
}

// State shared with libcurl's callbacks during one exchange.
struct Exchange {
  CURL* easy = nullptr;
  const ResponseHandler* handler = nullptr;
  ResponseHead head;
  bool head_delivered = false;
  bool location_seen = false;  // in the headers of the current response
  bool stopped = false;        // by on_head or kStop: not an error
  std::optional<Error> handler_error;

  void ReadHead() {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    head.status = static_cast<int>(status);
    char* effective = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
    if (effective != nullptr) head.final_url = effective;
  }

  // Hands the head to the caller once; false when the caller wants no body.
  bool DeliverHead() {
    if (head_delivered) return !stopped;
    head_delivered = true;
    ReadHead();
    if (handler->on_head && !handler->on_head(head)) {
      stopped = true;
      return false;
    }
    return true;
  }
};

// A header line without its line end and the blanks around name and value.
std::string_view HeaderBlanksTrimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t')) {
    s.remove_suffix(1);
  }
  return s;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // A new response (a redirect's target, or the answer after a 1xx).
    ex->location_seen = false;
    ex->head.headers.clear();
  } else if (line == "\r\n" || line == "\n") {
    // The end of one response's headers. Interim (1xx) responses and
    // redirects that libcurl follows are not the caller's business; for
    // anything else the head goes out now, so a refused body is never read.
    long status = 0;
    curl_easy_getinfo(ex->easy, CURLINFO_RESPONSE_CODE, &status);
    bool followed = status >= 300 && status <= 399 && ex->location_seen;
    if (status >= 200 && !followed && !ex->DeliverHead()) return 0;
  } else if (size_t colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
    std::string_view name = HeaderBlanksTrimmed(line.substr(0, colon));
    std::string_view value = HeaderBlanksTrimmed(line.substr(colon + 1));
    if (EqualFoldAscii(name, "location")) ex->location_seen = !value.empty();
    ex->head.headers.push_back(Header{std::string(name), std::string(value)});
  }
  return size * count;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  size_t n = size * count;
  if (!ex->DeliverHead()) return 0;
  if (n == 0 || !ex->handler->on_chunk) return n;
  auto flow = ex->handler->on_chunk(std::string_view(data, n));
  if (!flow) {
    ex->handler_error = flow.error();
    return 0;
  }
  if (*flow == Flow::kStop) {
    ex->stopped = true;
    return 0;
  }
  return n;
}

class CurlClient final : public Client {
 public:
  explicit CurlClient(std::optional<std::chrono::milliseconds> timeout) : timeout_(timeout) {
    GlobalInitOnce();  // before the share handle is made
    shared_ = std::make_unique<SharedConnections>();
  }

  Result<ResponseHead> Get(const Request& request, const ResponseHandler& handler) override {
    GlobalInitOnce();
    EasyHandle easy(curl_easy_init());
    if (!easy) return Fail(Errorf("GET %q: curl_easy_init failed", url::RedactedURL(request.url)));
    CURL* h = easy.get();

    curl_slist* list = nullptr;
    for (const Header& header : request.headers) {
      std::string line = header.name + ": " + header.value;
      curl_slist* next = curl_slist_append(list, line.c_str());
      if (next == nullptr) {
        curl_slist_free_all(list);
        return Fail(Errorf("GET %q: out of memory", url::RedactedURL(request.url)));
      }
      list = next;
    }
    HeaderList headers(list);

    Exchange ex;
    ex.easy = h;
    ex.handler = &handler;
    char error_buffer[CURL_ERROR_SIZE] = {0};

    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    if (request.head_only) {
      curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else {
      curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    // Only the web: a redirect must not lead the launcher to a file or
    // another protocol.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
    // HTTP/2 where an https host offers it, 1.1 otherwise: recent libcurl's
    // default, kept whatever the library's. Each transfer still holds its
    // own connection (the patch loop's downloads ahead, one each).
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    // Worker threads must not receive SIGALRM from name resolution.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
    // A proxy's answer to CONNECT is not a response of the exchange.
    curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &ex);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
    // Fewer, larger reads of a fast connection: a large file's bytes arrive
    // in a quarter as many pieces as with the default 16 KiB.
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kReceiveBuffer);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &ex);
    if (shared_->get() != nullptr) curl_easy_setopt(h, CURLOPT_SHARE, shared_->get());
    auto timeout = request.timeout.has_value() ? request.timeout : timeout_;
    if (timeout.has_value() && timeout->count() > 0) {
      long ms = timeout->count() > LONG_MAX ? LONG_MAX : static_cast<long>(timeout->count());
      curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, ms);
    }
    // The standard CA-bundle variables: the curl program reads
    // CURL_CA_BUNDLE itself but the library does not, and the library's
    // built-in bundle would win over OpenSSL's SSL_CERT_FILE.
    if (const char* bundle = EnvValue("CURL_CA_BUNDLE")) {
      curl_easy_setopt(h, CURLOPT_CAINFO, bundle);
    } else if (const char* file = EnvValue("SSL_CERT_FILE")) {
      curl_easy_setopt(h, CURLOPT_CAINFO, file);
    }
    if (const char* dir = EnvValue("SSL_CERT_DIR")) curl_easy_setopt(h, CURLOPT_CAPATH, dir);

    CURLcode rc = curl_easy_perform(h);
    if (ex.handler_error) return Fail(*ex.handler_error);
    if (rc == CURLE_WRITE_ERROR && ex.stopped) return ex.head;
    if (rc != CURLE_OK) {
      std::string reason = curl_easy_strerror(rc);
      if (error_buffer[0] != '\0') {
        std::string detail = error_buffer;
        while (!detail.empty() && detail.back() == '\n') detail.pop_back();
        if (detail != reason) reason += ": " + detail;
      }
      return Fail(Errorf("GET %q: %s", url::RedactedURL(request.url), reason));
    }
    // An empty body never reached the write callback.
    ex.DeliverHead();
    return ex.head;
  }

 private:
  static constexpr long kMaxRedirects = 10;
  std::optional<std::chrono::milliseconds> timeout_;
  std::unique_ptr<SharedConnections> shared_;
};

}  // namespace

std::unique_ptr<Client> NewClient(std::optional<std::chrono::milliseconds> timeout) {
  return std::make_unique<CurlClient>(timeout);
}

}  // namespace common::http
