// The platform's HTTP client (libcurl on Linux, WinHTTP on Windows) against
// real servers on 127.0.0.1.

#include "common/net/http.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "support/scoped_env.h"
#include "support/test_server.h"

namespace common::http {
namespace {

using namespace std::chrono_literals;
using testing_support::ScopedEnv;
using testing_support::Stall;
using testing_support::TestServer;

struct Collected {
  int heads = 0;
  ResponseHead head;
  std::string body;
  int chunks = 0;
};

ResponseHandler Collect(Collected& c, bool want_body = true) {
  ResponseHandler h;
  h.on_head = [&c, want_body](const ResponseHead& head) {
    ++c.heads;
    c.head = head;
    return want_body;
  };
  h.on_chunk = [&c](std::string_view chunk) -> Result<Flow> {
    ++c.chunks;
    c.body.append(chunk);
    return Flow::kContinue;
  };
  return h;
}

// A body that shows any lost, repeated or reordered piece.
std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return s;
}

class HTTPClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An ambient proxy would send these loopback requests elsewhere.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                             "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
      env_.Set(name, std::nullopt);
    }
    auto& s = server_.server();
    s.Get("/body", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(Pattern(1 << 20), "application/octet-stream");
      res.set_header("X-Seen-Accept", req.get_header_value("Accept"));
    });
    s.Get("/echo-headers", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.get_header_value("Accept") + "|" + req.get_header_value("User-Agent") +
                          "|" + req.get_header_value("Cache-Control"),
                      "text/plain");
    });
    s.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content(Pattern(1 << 20), "text/plain");
    });
    // /hops/N redirects N times before answering.
    s.Get(R"(/hops/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
      ++hops_requests_;
      int n = std::stoi(req.matches[1]);
      if (n == 0) {
        res.set_content("arrived", "text/plain");
      } else {
        res.set_redirect("/hops/" + std::to_string(n - 1), 302);
      }
    });
    s.Get("/loop", [this](const httplib::Request&, httplib::Response& res) {
      ++hops_requests_;
      res.set_redirect("/loop", 301);
    });
    s.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/body", 301);
    });
    s.Get("/with-headers", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("ETag", "\"v1-abc\"");
      res.set_header("X-Spaced", "  two words  ");
      res.set_content("h", "text/plain");
    });
    s.Get("/to-headers", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("X-Hop", "redirect");
      res.set_redirect("/with-headers", 302);
    });

    // Promises 1000 bytes, sends 10 and hangs up.
    s.Get("/cut", [](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(1000, "text/plain",
                               [](size_t, size_t, httplib::DataSink& sink) {
                                 sink.write("0123456789", 10);
                                 return false;
                               });
    });
    s.Get("/stall-head", [this](const httplib::Request&, httplib::Response& res) {
      stall_.Wait(3s);
      res.set_content("late", "text/plain");
    });
    s.Get("/stall-body", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(100, "text/plain",
                               [this](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (offset == 0) {
                                   sink.write("first part", 10);
                                   return true;
                                 }
                                 stall_.Wait(3s);
                                 return false;
                               });
    });
    // Never silent for long, never done: only a limit on the whole exchange
    // ends it.
    s.Get("/drip", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(1000, "text/plain",
                               [this](size_t, size_t, httplib::DataSink& sink) {
                                 stall_.Wait(200ms);
                                 return sink.write(".", 1);
                               });
    });
    server_.Start();
  }

  ScopedEnv env_;
  std::atomic<int> hops_requests_{0};
  TestServer server_;
  Stall stall_;  // after server_: released before the server stops
};

TEST_F(HTTPClientTest, StreamsTheBodyAfterOneHead) {
  auto client = NewClient(10s);
  Collected c;
  auto head = client->Get({server_.URL("/body"), {{"Accept", "application/json"}}}, Collect(c));
  ASSERT_TRUE(head) << head.error().message();
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->final_url, server_.URL("/body"));
  EXPECT_EQ(c.heads, 1);
  EXPECT_EQ(c.head.status, 200);
  EXPECT_EQ(c.body, Pattern(1 << 20));
}

TEST_F(HTTPClientTest, SendsTheRequestHeaders) {
  auto client = NewClient(10s);
  Collected c;
  auto head = client->Get({server_.URL("/echo-headers"),
                           {{"Accept", "application/json"},
                            {"User-Agent", "Brightfold-Native-Launcher/1.3.1"},
                            {"Cache-Control", "no-cache"}}},
                          Collect(c));
  ASSERT_TRUE(head) << head.error().message();
  EXPECT_EQ(c.body, "application/json|Brightfold-Native-Launcher/1.3.1|no-cache");
}

// The head carries the last response's fields (not a redirect's), values
// without their surrounding blanks, found by name in any letter case.
TEST_F(HTTPClientTest, HeadCarriesTheLastResponsesHeaders) {
  auto client = NewClient(10s);
  for (const char* path : {"/with-headers", "/to-headers"}) {
    SCOPED_TRACE(path);
    Collected c;
    auto head = client->Get({server_.URL(path), {}}, Collect(c));
    ASSERT_TRUE(head) << head.error().message();
    for (const ResponseHead* h : {&*head, &c.head}) {
      EXPECT_EQ(FindHeader(*h, "etag").value_or("<none>"), "\"v1-abc\"");
      EXPECT_EQ(FindHeader(*h, "X-SPACED").value_or("<none>"), "two words");
      EXPECT_EQ(FindHeader(*h, "Content-Length").value_or("<none>"), "1");
      EXPECT_FALSE(FindHeader(*h, "X-Hop")) << "a redirect's field";
    }
  }
}

// A run's requests to one server share a connection: a file's ranges go out
// one request after another without a new connection (and TLS handshake)
// each.
TEST_F(HTTPClientTest, ExchangesOfOneClientReuseTheConnection) {
  TestServer keeps;
  keeps.AllowKeepAlive();
  keeps.server().Get("/port", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(std::to_string(req.remote_port), "text/plain");
  });
  keeps.Start();
  auto client = NewClient(10s);
  std::vector<std::string> ports;
  for (int i = 0; i < 3; ++i) {
    Collected c;
    auto head = client->Get({keeps.URL("/port"), {}}, Collect(c));
    ASSERT_TRUE(head) << head.error().message();
    ports.push_back(c.body);
  }
  EXPECT_EQ(ports[1], ports[0]);
  EXPECT_EQ(ports[2], ports[0]);
}

// A HEAD gives the head of the last response (redirects followed) and no
// body, and leaves the connection fit for the next exchange.
TEST_F(HTTPClientTest, HeadOnlyReadsNoBody) {
  auto client = NewClient(10s);
  for (const char* path : {"/body", "/moved", "/missing"}) {
    SCOPED_TRACE(path);
    Collected c;
    Request request{server_.URL(path), {}};
    request.head_only = true;
    auto head = client->Get(request, Collect(c));
    ASSERT_TRUE(head) << head.error().message();
    EXPECT_EQ(head->status, std::string_view(path) == "/missing" ? 404 : 200);
    EXPECT_EQ(FindHeader(*head, "Content-Length").value_or("<none>"), "1048576");
    EXPECT_EQ(c.heads, 1);
    EXPECT_EQ(c.chunks, 0);
  }
  Collected after;
  ASSERT_TRUE(client->Get({server_.URL("/body"), {}}, Collect(after)));
  EXPECT_EQ(after.body, Pattern(1 << 20));
}

TEST_F(HTTPClientTest, EmptyBodyStillGivesOneHead) {
  auto client = NewClient(10s);
  Collected c;
  auto head = client->Get({server_.URL("/empty"), {}}, Collect(c));
  ASSERT_TRUE(head) << head.error().message();
  EXPECT_EQ(head->status, 204);
  EXPECT_EQ(c.heads, 1);
  EXPECT_EQ(c.chunks, 0);
}

TEST_F(HTTPClientTest, RefusedBodyIsNotReadAndIsNoError) {
  auto client = NewClient(10s);
  Collected c;
  auto head = client->Get({server_.URL("/missing"), {}}, Collect(c, /*want_body=*/false));
  ASSERT_TRUE(head) << head.error().message();
  EXPECT_EQ(head->status, 404);
  EXPECT_EQ(c.heads, 1);
  EXPECT_EQ(c.chunks, 0);
}

TEST_F(HTTPClientTest, HandlerStopsOrFails) {
  auto client = NewClient(10s);
  ResponseHandler stop;
  int chunks = 0;
  stop.on_chunk = [&chunks](std::string_view) -> Result<Flow> {
    ++chunks;
    return Flow::kStop;
  };
  auto stopped = client->Get({server_.URL("/body"), {}}, stop);
  ASSERT_TRUE(stopped) << stopped.error().message();
  EXPECT_EQ(stopped->status, 200);
  EXPECT_EQ(chunks, 1);

  ResponseHandler failing;
  failing.on_chunk = [](std::string_view) -> Result<Flow> {
    return Fail(Error("disk full while saving"));
  };
  auto failed = client->Get({server_.URL("/body"), {}}, failing);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "disk full while saving");
}

TEST_F(HTTPClientTest, FollowsTenRedirectsButNotEleven) {
  auto client = NewClient(10s);
  Collected c;
  auto ten = client->Get({server_.URL("/hops/10"), {}}, Collect(c));
  ASSERT_TRUE(ten) << ten.error().message();
  EXPECT_EQ(ten->status, 200);
  EXPECT_EQ(ten->final_url, server_.URL("/hops/0"));
  EXPECT_EQ(c.body, "arrived");
  EXPECT_EQ(c.heads, 1) << "redirect responses are not shown to the handler";

  Collected d;
  auto eleven = client->Get({server_.URL("/hops/11"), {}}, Collect(d));
  ASSERT_FALSE(eleven);
  EXPECT_EQ(d.heads, 0);
  EXPECT_FALSE(eleven.error().message().empty());
}

TEST_F(HTTPClientTest, MovedPermanentlyIsFollowed) {
  auto client = NewClient(10s);
  Collected c;
  auto head = client->Get({server_.URL("/moved"), {}}, Collect(c));
  ASSERT_TRUE(head) << head.error().message();
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->final_url, server_.URL("/body"));
  EXPECT_EQ(c.body.size(), size_t{1} << 20);
}

TEST_F(HTTPClientTest, RedirectLoopEndsWithAnError) {
  auto client = NewClient(10s);
  Collected c;
  auto head = client->Get({server_.URL("/loop"), {}}, Collect(c));
  ASSERT_FALSE(head);
  EXPECT_EQ(hops_requests_.load(), 11) << "the first request and ten redirects";
}

TEST_F(HTTPClientTest, BodyCutShortIsAnError) {
  auto client = NewClient(10s);
  Collected c;
  auto head = client->Get({server_.URL("/cut"), {}}, Collect(c));
  ASSERT_FALSE(head) << "status " << head->status << ", " << c.body.size() << " bytes";
  EXPECT_FALSE(head.error().message().empty());
}

TEST_F(HTTPClientTest, TimeOutEndsAStalledExchange) {
  for (const char* path : {"/stall-head", "/stall-body", "/drip"}) {
    SCOPED_TRACE(path);
    auto client = NewClient(1s);
    Collected c;
    auto head = client->Get({server_.URL(path), {}}, Collect(c));
    ASSERT_FALSE(head) << "status " << head->status;
    EXPECT_FALSE(head.error().message().empty());
  }
}

TEST_F(HTTPClientTest, TransportErrorNamesTheAddress) {
  std::string closed;
  {
    TestServer gone;
    gone.Start();
    closed = gone.URL("/x");
  }
  auto client = NewClient(10s);
  Collected c;
  auto head = client->Get({closed, {}}, Collect(c));
  ASSERT_FALSE(head);
  EXPECT_NE(head.error().message().find(closed), std::string::npos) << head.error().message();
  EXPECT_EQ(c.heads, 0);
}

TEST_F(HTTPClientTest, PasswordIsNotShownInErrors) {
  std::string closed;
  {
    TestServer gone;
    gone.Start();
    closed = "http://operator:s3cret@127.0.0.1:" + std::to_string(gone.port()) + "/x";
  }
  auto head = NewClient(10s)->Get({closed, {}}, {});
  ASSERT_FALSE(head);
  EXPECT_EQ(head.error().message().find("s3cret"), std::string::npos) << head.error().message();
}

TEST_F(HTTPClientTest, ProxyFromTheEnvironment) {
  // The proxy is a local server: it answers every request itself, saying
  // which address it was asked for. The target port is closed, so only a
  // request through the proxy can succeed.
  TestServer proxy;
  proxy.server().Get(".*", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("via proxy: " + req.get_header_value("Host"), "text/plain");
  });
  proxy.Start();
  std::string target, target_host;
  {
    TestServer gone;
    gone.Start();
    target = gone.URL("/through");
    target_host = "127.0.0.1:" + std::to_string(gone.port());
  }
  env_.Set("http_proxy", proxy.URL(""));

  Collected c;
  auto head = NewClient(10s)->Get({target, {}}, Collect(c));
  ASSERT_TRUE(head) << head.error().message();
  EXPECT_EQ(c.body, "via proxy: " + target_host);

  env_.Set("no_proxy", "127.0.0.1");
  auto direct = NewClient(10s)->Get({target, {}}, {});
  EXPECT_FALSE(direct) << "no_proxy sends the request directly to the closed port";
}

}  // namespace
}  // namespace common::http
