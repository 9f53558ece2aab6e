#include "common/patcher/download.h"
#include "common/patcher/file_url.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "common/base/sha256.h"
#include "common/os/file.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace common {
namespace {

using testing_support::ReadAll;
using testing_support::TempDir;
using testing_support::TestServer;

TEST(ResolvePatchFileURLTest, BuildsFileAddresses) {
  const std::string api = "https://realm.test/sub/api/v1/launcher";
  const struct {
    const char* base;
    const char* path;
    const char* want;
  } cases[] = {
      {"https://cdn.test/patch", "Data/Item.dat", "https://cdn.test/patch/Data/Item.dat"},
      {"https://cdn.test/patch/", "Data\\Item.dat", "https://cdn.test/patch/Data/Item.dat"},
      {"https://cdn.test", "x.dat", "https://cdn.test/x.dat"},
      {"https://cdn.test/patch", "Data/My Item,1.dat", "https://cdn.test/patch/Data/My%20Item%2C1.dat"},
      {"https://cdn.test/patch", "Datos/Café;#?%.dat",
       "https://cdn.test/patch/Datos/Caf%C3%A9%3B%23%3F%25.dat"},
      {"https://cdn.test/patch", "a/$&+=@~-_./b", "https://cdn.test/patch/a/$&+=@~-_./b"},
      {"https://cdn.test/patch?token=1#frag", "x.dat", "https://cdn.test/patch/x.dat"},
      {"https://cdn.test/p", "./Data//..Item", "https://cdn.test/p/Data/..Item"},
      // A path on the CMS host keeps the CMS's prefix.
      {"/patch/files", "x.dat", "https://realm.test/sub/patch/files/x.dat"},
  };
  for (const auto& c : cases) {
    auto u = ResolvePatchFileURL(api, c.base, c.path);
    ASSERT_TRUE(u) << c.base << " " << c.path << ": " << u.error().message();
    EXPECT_EQ(*u, c.want) << c.base << " " << c.path;
  }
}

TEST(ResolvePatchFileURLTest, Errors) {
  const std::string api = "https://realm.test/api/v1/launcher";
  EXPECT_EQ(ResolvePatchFileURL(api, "https://cdn.test/p", "../x").error().message(),
            "ruta fuera del cliente: ../x");
  EXPECT_EQ(ResolvePatchFileURL(api, "https://cdn.test/p", " ").error().message(), "ruta vacía");
  for (const char* base : {"", "   ", "https://", "mailto:x@y"}) {
    auto u = ResolvePatchFileURL(api, base, "x.dat");
    ASSERT_FALSE(u) << base;
    EXPECT_EQ(u.error().message(), "files_base_url inválida") << base;
  }
}

TEST(AddPatchCacheKeyTest, SetsTheVersionParameter) {
  const std::string sha = "ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789";
  EXPECT_EQ(AddPatchCacheKey("https://cdn.test/x.dat?b=2&a=1", sha),
            "https://cdn.test/x.dat?a=1&b=2&mv=abcdef0123456789");
  EXPECT_EQ(AddPatchCacheKey("https://cdn.test/x.dat?mv=old&c=a+b", " " + sha + " "),
            "https://cdn.test/x.dat?c=a+b&mv=abcdef0123456789");
  EXPECT_EQ(AddPatchCacheKey("https://cdn.test/x.dat", "abc"), "https://cdn.test/x.dat?mv=abc");
  // Without a digest the address stays as it was, query included.
  EXPECT_EQ(AddPatchCacheKey("https://cdn.test/x.dat?b=2&a=1", "  "),
            "https://cdn.test/x.dat?b=2&a=1");
  EXPECT_EQ(AddPatchCacheKey("http://bad host\x7f/", sha), "http://bad host\x7f/");
}

// A server with one file whose answer each test shapes.
class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.server().Get("/patch/(.*)", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard<std::mutex> lock(mu_);
        user_agents_.push_back(req.get_header_value("User-Agent"));
        cache_controls_.push_back(req.get_header_value("Cache-Control"));
      }
      int n = ++requests_;
      if (n <= failures_) {
        res.status = 503;
        return;
      }
      res.set_content(body_, "application/octet-stream");
    });
    server_.server().Get("/moved", [this](const httplib::Request&, httplib::Response& res) {
      res.set_redirect(server_.URL("/gone"));
    });
    server_.Start();
  }

  Status Download(const PatchFile& entry, std::vector<int64_t>* chunks = nullptr) {
    PatchChunkProgress progress;
    if (chunks) progress = [chunks](int64_t n) { chunks->push_back(n); };
    client_ = http::NewClient(std::chrono::seconds(30));
    return DownloadPatchFile(client_.get(), server_.URL("/patch/Data/Item.dat"), tmp_, progress,
                             entry);
  }

  PatchFile EntryFor(const std::string& content) {
    return PatchFile{"Data/Item.dat", static_cast<int64_t>(content.size()), Sha256Hex(content)};
  }

  TestServer server_;
  TempDir dir_;
  std::string tmp_ = dir_.File("Data/Item.dat.brightfold.tmp");
  std::string body_;
  int failures_ = 0;
  std::atomic<int> requests_{0};
  std::mutex mu_;
  std::vector<std::string> user_agents_, cache_controls_;
  std::unique_ptr<http::Client> client_;
};

TEST_F(DownloadTest, ExactSizeAndDigestSucceedsThroughTheFixedBuffer) {
  body_ = std::string(kPatchDownloadBufferSize * 2 + 12345, 'q');
  body_[777] = 'x';
  std::vector<int64_t> chunks;
  ASSERT_TRUE(Download(EntryFor(body_), &chunks));
  EXPECT_EQ(ReadAll(tmp_), body_);
  int64_t sum = 0;
  for (int64_t c : chunks) {
    EXPECT_GT(c, 0);
    EXPECT_LE(c, static_cast<int64_t>(kPatchDownloadBufferSize));
    sum += c;
  }
  EXPECT_EQ(sum, static_cast<int64_t>(body_.size()));
  EXPECT_EQ(user_agents_, std::vector<std::string>{"Brightfold-Native-Launcher/1.3.1"});
  EXPECT_EQ(cache_controls_, std::vector<std::string>{"no-cache"});
}

TEST_F(DownloadTest, EmptyFile) {
  body_ = "";
  ASSERT_TRUE(Download(EntryFor("")));
  EXPECT_EQ(ReadAll(tmp_), "");
}

TEST_F(DownloadTest, BadContentLeavesNoDownloadFile) {
  const std::string good = "0123456789";
  const struct {
    std::string served;
    const char* error;
  } cases[] = {
      {good + "!", "descarga mayor al tamaño del manifest"},
      {good + std::string(3 * kPatchDownloadBufferSize, 'z'), "descarga mayor al tamaño del manifest"},
      {good.substr(1), "tamaño inválido: 9 != 10"},
      {"", "tamaño inválido: 0 != 10"},
      {"0123456788", "SHA-256 inválido"},
  };
  for (const auto& c : cases) {
    body_ = c.served;
    auto st = Download(EntryFor(good));
    ASSERT_FALSE(st) << c.error;
    EXPECT_EQ(st.error().message(), c.error);
    EXPECT_FALSE(os::Exists(tmp_)) << c.error;
  }
}

TEST_F(DownloadTest, OversizedResponseNeverWritesPastTheSize) {
  // The limit is tested before a piece is kept: what reached the disk (seen
  // through the progress callback) never exceeds the manifest's size.
  body_ = std::string(4 * kPatchDownloadBufferSize, 'z');
  PatchFile entry = EntryFor(std::string(kPatchDownloadBufferSize + 1, 'z'));
  std::vector<int64_t> chunks;
  auto st = Download(entry, &chunks);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "descarga mayor al tamaño del manifest");
  int64_t written = 0;
  for (int64_t c : chunks) written += c;
  EXPECT_LE(written, entry.Size);
  EXPECT_FALSE(os::Exists(tmp_));
}

TEST_F(DownloadTest, HttpStatusNamesTheFinalAddress) {
  client_ = http::NewClient(std::chrono::seconds(30));
  auto st = DownloadPatchFile(client_.get(), server_.URL("/moved"), tmp_, nullptr, EntryFor("x"));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "HTTP 404 en " + server_.URL("/gone"));
  EXPECT_FALSE(os::Exists(dir_.File("Data")));  // nothing written, not even the folder

  failures_ = 1;
  body_ = "x";
  st = Download(EntryFor("x"));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "HTTP 503 en " + server_.URL("/patch/Data/Item.dat"));
}

TEST_F(DownloadTest, FolderThatCannotBeCreatedIsTheSystemError) {
  dir_.Write("Data", "a file where the folder belongs");
  body_ = "x";
  auto st = Download(EntryFor("x"));
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().message().starts_with("mkdir ")) << st.error().message();
}

TEST_F(DownloadTest, TransportErrorsPassUnchangedAndLeaveNoFile) {
  // A body cut short by the server.
  server_.server().Get("/cut", [](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(
        1000, "application/octet-stream",
        [](size_t offset, size_t, httplib::DataSink& sink) {
          if (offset > 0) return false;
          sink.write(std::string(400, 'c').data(), 400);
          return true;
        });
  });
  client_ = http::NewClient(std::chrono::seconds(30));
  auto st = DownloadPatchFile(client_.get(), server_.URL("/cut"), tmp_, nullptr,
                              EntryFor(std::string(1000, 'c')));
  ASSERT_FALSE(st);
  EXPECT_FALSE(st.error().message().empty());
  EXPECT_FALSE(os::Exists(tmp_));

  // Nobody listening.
  std::string address;
  {
    TestServer gone;
    gone.Start();
    address = gone.URL("/x");
  }
  st = DownloadPatchFile(client_.get(), address, tmp_, nullptr, EntryFor("x"));
  ASSERT_FALSE(st);
  EXPECT_FALSE(os::Exists(tmp_));
}

TEST_F(DownloadTest, WithoutAClientTheDefaultOneIsUsed) {
  body_ = "default";
  ASSERT_TRUE(DownloadPatchFile(nullptr, server_.URL("/patch/x"), tmp_, nullptr, EntryFor(body_)));
  EXPECT_EQ(ReadAll(tmp_), "default");
}

class RetryTest : public DownloadTest {
 protected:
  Status Run(std::vector<std::string>* events) {
    PatchRetryHooks hooks;
    hooks.on_attempt = [events](int a) { events->push_back("attempt " + std::to_string(a)); };
    hooks.on_failure = [events](int a, const Error& e) {
      events->push_back("failed " + std::to_string(a) + " " + e.message());
    };
    hooks.sleep = [events](std::chrono::milliseconds d) {
      events->push_back("sleep " + std::to_string(d.count()));
    };
    client_ = http::NewClient(std::chrono::seconds(30));
    return DownloadPatchFileWithRetry(client_.get(), server_.URL("/patch/x"), tmp_, nullptr,
                                      EntryFor("payload"), hooks);
  }
};

TEST_F(RetryTest, ThirdAttemptSucceedsAfterTwoPauses) {
  body_ = "payload";
  failures_ = 2;
  dir_.Write("Data/Item.dat.brightfold.tmp", "stale bytes of an earlier run");
  std::vector<std::string> events;
  ASSERT_TRUE(Run(&events));
  const std::string http503 = "HTTP 503 en " + server_.URL("/patch/x");
  EXPECT_EQ(events, (std::vector<std::string>{"attempt 1", "failed 1 " + http503, "attempt 2",
                                              "sleep 750", "failed 2 " + http503, "attempt 3",
                                              "sleep 1500"}));
  EXPECT_EQ(ReadAll(tmp_), "payload");
}

TEST_F(RetryTest, ThreeFailuresReturnTheLastErrorAndNoFile) {
  body_ = "payloaX";  // right size, wrong digest, every time
  std::vector<std::string> events;
  auto st = Run(&events);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "SHA-256 inválido");
  EXPECT_EQ(requests_.load(), 3);
  EXPECT_EQ(events.back(), "failed 3 SHA-256 inválido");
  EXPECT_FALSE(os::Exists(tmp_));
}

}  // namespace
}  // namespace common
