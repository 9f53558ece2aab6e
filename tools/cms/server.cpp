#include "server.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <thread>

#include "common/base/format.h"
#include "common/base/json.h"
#include "common/os/file.h"
#include "common/os/fs_path.h"
#include "file_ranges.h"
#include "listen_socket.h"
#include "printable.h"
#include "served_path.h"

namespace cms {
namespace {

constexpr size_t kChunk = 256 * 1024;
// The longest request target the request log shows.
constexpr size_t kLogTargetBytes = 1024;
// The largest request body read: a body is read into memory before any
// handler sees it. Fault settings are small, but one may carry a whole hostile
// document of a few megabytes.
constexpr size_t kMaxRequestBody = 8 * 1024 * 1024;
// The longest request path (decoded) that reaches the routes. Routes are
// matched with std::regex, which recurses once per character: in the Windows
// build a path of about 5,000 bytes was never answered, and a dozen of them
// stopped the server. No address of a site comes near this.
constexpr size_t kMaxPathBytes = 2048;

// The body as the fault shapes it: cut short (the full length is still
// announced), made longer, or replaced.
void SendText(httplib::Response& res, std::string body, const char* type,
              const std::optional<Fault>& fault) {
  if (fault && fault->body) body = *fault->body;
  if (fault && fault->oversize) body.append(static_cast<size_t>(*fault->oversize), ' ');
  if (fault && fault->flip && *fault->flip < static_cast<int64_t>(body.size())) {
    body[static_cast<size_t>(*fault->flip)] ^= 0x01;
  }
  if (fault && fault->trickle.count() > 0) {
    auto shared = std::make_shared<std::string>(std::move(body));
    auto interval = fault->trickle;
    int64_t limit = fault->truncate ? *fault->truncate : static_cast<int64_t>(shared->size());
    res.set_content_provider(shared->size(), type,
                             [shared, interval, limit](size_t offset, size_t, httplib::DataSink& sink) {
                               if (static_cast<int64_t>(offset) >= limit) return false;
                               std::this_thread::sleep_for(interval);
                               return sink.write(shared->data() + offset, 1);
                             });
    return;
  }
  if (fault && fault->truncate && *fault->truncate < static_cast<int64_t>(body.size())) {
    auto shared = std::make_shared<std::string>(std::move(body));
    size_t limit = static_cast<size_t>(*fault->truncate);
    res.set_content_provider(shared->size(), type,
                             [shared, limit](size_t offset, size_t length, httplib::DataSink& sink) {
                               if (offset >= limit) return false;  // drop the connection
                               size_t n = std::min(length, limit - offset);
                               sink.write(shared->data() + offset, n);
                               return true;
                             });
    return;
  }
  res.set_content(std::move(body), type);
}

// The time of path's last write as a number, for its validator.
int64_t WriteTime(const std::string& path) {
  std::error_code ec;
  auto t = std::filesystem::last_write_time(common::os::PathFromUtf8(path), ec);
  return ec ? 0 : static_cast<int64_t>(t.time_since_epoch().count());
}

// Streams a file without loading it whole, answering Range requests
// (file_ranges.h), shaped by the fault.
void SendFile(const httplib::Request& req, httplib::Response& res, const std::string& path,
              const std::optional<Fault>& fault, const std::atomic<bool>& stopping) {
  if (fault && fault->body) {
    SendText(res, *fault->body, "application/octet-stream", fault);
    return;
  }
  auto file = common::os::File::OpenRead(path);
  if (!file) {
    res.status = file.error().IsNotFound() ? 404 : 500;
    res.set_content(file.error().message() + "\n", "text/plain");
    return;
  }
  auto size = file->Size();
  if (!size) {
    res.status = 500;
    return;
  }
  const uint64_t real = *size;
  const int64_t extra = fault && fault->oversize ? *fault->oversize : 0;
  auto answer = std::make_shared<FileAnswer>(
      DecideFileAnswer(req, static_cast<int64_t>(real), WriteTime(path), fault, extra));
  // cpp-httplib would cut the body to the request's ranges itself after the
  // handler; this answer lays out its own. The request object is the
  // server's, only seen as const here.
  const_cast<httplib::Request&>(req).ranges.clear();
  res.status = answer->status;
  res.set_header("ETag", answer->etag);
  res.set_header("Accept-Ranges", "bytes");
  if (!answer->content_range.empty()) res.set_header("Content-Range", answer->content_range);
  if (answer->status == 416) return;

  // Faults on file offsets: truncate (close there), hold (go silent there),
  // flip and change (alter a byte); on the body of a 206: cut-range.
  const uint64_t limit = fault && fault->truncate ? static_cast<uint64_t>(*fault->truncate) : UINT64_MAX;
  const uint64_t hold = fault && fault->hold ? static_cast<uint64_t>(*fault->hold) : UINT64_MAX;
  const int64_t flip = fault && fault->flip ? *fault->flip : answer->change_at;
  const auto trickle = fault ? fault->trickle : std::chrono::milliseconds(0);
  auto budget = std::make_shared<int64_t>(
      answer->status == 206 && fault && fault->cut_range ? *fault->cut_range : -1);
  auto shared = std::make_shared<common::os::File>(std::move(*file));
  auto buffer = std::make_shared<std::string>(kChunk, '\0');
  res.set_content_provider(
      static_cast<size_t>(answer->length), answer->content_type,
      [answer, shared, buffer, real, limit, hold, flip, trickle, budget, &stopping](
          size_t offset, size_t length, httplib::DataSink& sink) {
        // The piece holding offset.
        uint64_t start = 0;
        const BodyPiece* piece = nullptr;
        for (const BodyPiece& p : answer->body) {
          if (offset < start + static_cast<uint64_t>(p.length)) {
            piece = &p;
            break;
          }
          start += static_cast<uint64_t>(p.length);
        }
        if (piece == nullptr || *budget == 0) return false;
        const uint64_t in_piece = offset - start;
        size_t n = std::min<uint64_t>({length, kChunk, static_cast<uint64_t>(piece->length) - in_piece});
        if (*budget > 0) n = std::min<uint64_t>(n, static_cast<uint64_t>(*budget));
        if (piece->file_offset < 0) {
          std::memcpy(buffer->data(), piece->text.data() + in_piece, n);
        } else {
          const uint64_t at = static_cast<uint64_t>(piece->file_offset) + in_piece;
          if (at >= hold) {
            // Silent until the client gives up or the server stops.
            for (int i = 0; i < 600 && !stopping; ++i) {
              std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            return false;
          }
          if (at >= limit) return false;  // drop the connection
          n = std::min<uint64_t>({n, limit - at, hold - at});
          if (trickle.count() > 0) {
            std::this_thread::sleep_for(trickle);
            n = 1;
          }
          if (at < real) {
            n = std::min<uint64_t>(n, real - at);
            if (!shared->ReadFullAt(at, buffer->data(), n)) return false;
          } else {
            std::fill(buffer->begin(), buffer->begin() + static_cast<std::ptrdiff_t>(n), 'X');
          }
          if (flip >= static_cast<int64_t>(at) && flip < static_cast<int64_t>(at + n)) {
            (*buffer)[static_cast<size_t>(flip - static_cast<int64_t>(at))] ^= 0x01;
          }
        }
        if (*budget > 0) *budget -= static_cast<int64_t>(n);
        return sink.write(buffer->data(), n);
      });
}

}  // namespace

Server::Server(Site& site, FaultTable& faults, std::optional<AdminAccess> admin,
               std::function<void(const std::string&)> log)
    : site_(site), faults_(faults), admin_(std::move(admin)), log_(std::move(log)) {
  http_.set_socket_options(ListenAlone);
  http_.set_payload_max_length(kMaxRequestBody);
  http_.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    if (req.path.size() <= kMaxPathBytes) return httplib::Server::HandlerResponse::Unhandled;
    res.status = 414;
    return httplib::Server::HandlerResponse::Handled;
  });
  http_.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
    std::string length = res.get_header_value("Content-Length");
    // The target is the requester's text, shown on the operator's console.
    log_(common::Sprintf("%s %s %d %s", req.method,
                         PrintableText(req.target.empty() ? req.path : req.target, kLogTargetBytes),
                         res.status, length.empty() ? std::to_string(res.body.size()) : length));
  });
  // Before the site's routes, whose catch-all would take the GETs.
  if (admin_) AdminRoutes();
  Routes();
}

Server::~Server() { Stop(); }

common::Result<int> Server::Bind(const std::string& host, int port) {
  if (port == 0) {
    int got = http_.bind_to_any_port(host);
    if (got <= 0) return common::Fail(common::Errorf("cannot listen on %s", host));
    return got;
  }
  if (!http_.bind_to_port(host, port)) {
    if (PortInUse(host, port)) {
      return common::Fail(common::Errorf(
          "cannot listen on %s:%d: the port is already in use (by another brightfold-cms or "
          "another server)",
          host, port));
    }
    return common::Fail(common::Errorf("cannot listen on %s:%d", host, port));
  }
  return port;
}

void Server::Run() { http_.listen_after_bind(); }

void Server::Stop() {
  stopping_ = true;
  http_.stop();
}

bool Server::Answer(const Fault& fault, const httplib::Request& req, httplib::Response& res) {
  if (fault.delay.count() > 0) std::this_thread::sleep_for(fault.delay);
  if (fault.stall) {
    // Hold the connection without answering until the client gives up or
    // the server stops.
    for (int i = 0; i < 1200 && !stopping_; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    res.status = 503;
    return true;
  }
  if (fault.endless) {
    // No length: the body ends only when the client hangs up or the server
    // stops.
    res.set_chunked_content_provider(
        "application/octet-stream", [this](size_t, httplib::DataSink& sink) {
          if (stopping_) return false;
          static const std::string piece(64 * 1024, 'X');
          return sink.write(piece.data(), piece.size());
        });
    return true;
  }
  if (fault.redirect_loop) {
    res.set_redirect(req.target.empty() ? req.path : req.target, 302);
    return true;
  }
  if (fault.redirect) {
    res.set_redirect(*fault.redirect, 302);
    return true;
  }
  if (fault.status) {
    res.status = *fault.status;
    res.set_content(common::Sprintf("fault: status %d\n", *fault.status), "text/plain");
    return true;
  }
  return false;
}

httplib::Server::Handler Server::Serve(Content content, Ranges ranges) {
  return [this, content, ranges](const httplib::Request& req, httplib::Response& res) {
    // cpp-httplib would cut any other answer to the request's ranges itself,
    // with a copy of the body per range. The request object is the server's,
    // only seen as const here.
    httplib::Ranges& asked = const_cast<httplib::Request&>(req).ranges;
    if (ranges == Ranges::kWhole) asked.clear();
    std::optional<Fault> fault = faults_.Take(req.path);
    if (fault && Answer(*fault, req, res)) {
      asked.clear();
      return;
    }
    content(req, res, fault);
  };
}

namespace {

void SendResult(httplib::Response& res, const common::Result<std::string>& body,
                const std::optional<Fault>& fault, const char* type = "application/json") {
  // A replaced body stands in for whatever the site would have answered,
  // even a document it cannot generate.
  if (!body && !(fault && fault->body)) {
    res.status = body.error().IsNotFound() ? 404 : 500;
    res.set_content(body.error().message() + "\n", "text/plain; charset=utf-8");
    return;
  }
  SendText(res, body ? *body : std::string(), type, fault);
}

// The launcher executable's address in its update manifest. Relative: the
// launcher resolves it on the host of its api_url, as it does the payload's
// addresses, so it is right behind a reverse proxy and never taken from a
// request's Host header, which the requester chooses.
std::string LauncherFileURL(const Site& site) {
  return "/launcher/files/" + site.LauncherFileName();
}

}  // namespace

void Server::Routes() {
  using Req = httplib::Request;
  using Res = httplib::Response;
  using F = std::optional<Fault>;

  http_.Get("/api/v1/launcher", Serve([this](const Req&, Res& res, const F& f) {
              SendResult(res, site_.Payload(), f);
            }));
  http_.Get("/api/v1/launcher/access", Serve([this](const Req&, Res& res, const F& f) {
              SendResult(res, site_.AccessDocument(), f);
            }));
  http_.Get("/patch/manifest.json", Serve([this](const Req&, Res& res, const F& f) {
              SendResult(res, site_.PatchManifest(), f);
            }));
  // A file below one of the site's folders, by the name in the address.
  auto file_in = [this](std::string (Site::*folder)() const) {
    return Serve(
        [this, folder](const Req& req, Res& res, const F& f) {
          auto path = SafeJoin((site_.*folder)(), req.matches[1].str());
          if (!path) {
            res.status = 404;
            return;
          }
          SendFile(req, res, *path, f, stopping_);
        },
        Ranges::kAnswered);
  };
  http_.Get("/patch/files/(.+)", file_in(&Site::ClientFolder));
  http_.Get("/launcher/manifest.json", Serve([this](const Req&, Res& res, const F& f) {
              SendResult(res, site_.LauncherManifest(LauncherFileURL(site_)), f);
            }));
  http_.Get("/launcher/files/(.+)", file_in(&Site::LauncherFolder));
  // A page of pages/, by a fixed name or by the name in the address.
  auto page = [this](std::optional<std::string> name) {
    return Serve([this, name](const Req& req, Res& res, const F& f) {
      auto path = SafeJoin(site_.PagesFolder(), name ? *name : req.matches[1].str());
      auto body = path ? common::os::ReadFile(*path) : common::Result<std::string>(std::string());
      if (!path || !body) {
        res.status = 404;
        return;
      }
      SendText(res, *body, "text/html; charset=utf-8", f);
    });
  };
  http_.Get("/news", page("news.html"));
  http_.Get("/events", page("events.html"));
  http_.Get("/pages/(.+)", page(std::nullopt));
  // Everything else: counted (and open to faults) like any path, then 404.
  http_.Get(".*", Serve([](const Req&, Res& res, const F&) { res.status = 404; }));
}

void Server::AdminRoutes() {
  using Req = httplib::Request;
  using Res = httplib::Response;

  auto admin = [this](auto handler) {
    return [this, handler](const Req& req, Res& res) {
      if (int status = admin_->Refusal(req); status != 0) {
        res.status = status;
        return;
      }
      handler(req, res);
    };
  };
  http_.Post("/admin/faults", admin([this](const Req& req, Res& res) {
               std::string path = req.get_param_value("path");
               if (path.empty() || path[0] != '/') {
                 res.status = 400;
                 res.set_content("path=/... is required\n", "text/plain");
                 return;
               }
               common::Result<Fault> fault = common::Fail(common::Error("empty fault"));
               if (auto doc = common::json::Parse(req.body); doc && doc->is_object()) {
                 fault = FaultFromJson(*doc);
               } else {
                 fault = ParseFault(req.body);
               }
               if (!fault) {
                 res.status = 400;
                 res.set_content(fault.error().message() + "\n", "text/plain; charset=utf-8");
                 return;
               }
               faults_.Set(path, *fault);
               res.set_content("ok\n", "text/plain");
             }));
  http_.Delete("/admin/faults", admin([this](const Req&, Res& res) {
                 faults_.Clear();
                 res.set_content("ok\n", "text/plain");
               }));
  http_.Get("/admin/counters", admin([this](const Req&, Res& res) {
              common::json::Value out = common::json::Value::object();
              for (const auto& [path, n] : faults_.Counters()) out[path] = n;
              res.set_content(out.dump(2) + "\n", "application/json");
            }));
  http_.Post("/admin/counters/reset", admin([this](const Req&, Res& res) {
               faults_.ResetCounters();
               res.set_content("ok\n", "text/plain");
             }));
}

}  // namespace cms
