/*
 * Tests the patch-file download path against a local HTTP server: building file addresses and
 * cache keys, a single download into a temporary file beside the target, the retry loop and its
 * pauses, and resuming from kept bytes described by a side record. The fixtures register their
 * handlers and start the server in SetUp. Each test then sets the fields the handlers read on
 * every request: body, failure count, ETag, cut point or range handling. Checks cover the bytes
 * that reach the download file, whether the record survives, the requests' headers, and the
 * progress totals reported along the way.
 */
#include "common/patcher/download.h"
#include "common/patcher/file_url.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "common/base/format.h"
#include "common/base/sha256.h"
#include "common/os/file.h"
#include "common/patcher/partial_download.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace common {
namespace {

using testing_support::ReadAll;
using testing_support::TempDir;
using testing_support::TestServer;

// The encoded record is one JSON line with lowercase keys and a trailing newline. Decoding also
// accepts the key spelled SHA256, reports a missing size as -1, and rejects a size given as a
// string or JSON cut off before its closing brace.
TEST(PartialRecordTest, StoredFormRoundTripsAndRefusesOtherForms) {
  // The validator keeps its quotes, as an ETag does, so encoding has to escape them inside the
  // JSON string.
  const PartialRecord r{10, std::string(64, 'a'), "\"e1\""};
  const std::string text = EncodePartialRecord(r);
  EXPECT_EQ(text, R"({"size":10,"sha256":")" + r.SHA256 + R"(","validator":"\"e1\""})" "\n");
  auto back = DecodePartialRecord(text);
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(back->Size, r.Size);
  EXPECT_EQ(back->SHA256, r.SHA256);
  EXPECT_EQ(back->Validator, r.Validator);
  // A record without a size never belongs to an entry.
  auto sizeless = DecodePartialRecord(R"({"SHA256":"x"})");
  ASSERT_TRUE(sizeless);
  EXPECT_EQ(sizeless->Size, -1);
  EXPECT_EQ(sizeless->SHA256, "x");
  EXPECT_FALSE(DecodePartialRecord(R"({"size":"10"})"));
  EXPECT_FALSE(DecodePartialRecord("{\"size\":10"));
}

// Backslashes become slashes and a trailing slash on the base is not doubled. Spaces, commas and
// each UTF-8 byte of non-ASCII text are percent-encoded, while the listed sub-delimiters pass
// unchanged. The base's query and fragment are dropped. Empty segments and "." segments vanish,
// but "..Item" stays because it is a name, not a parent step.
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

// A path that climbs out with "..", a blank path, and a base that is empty, blank, a scheme with
// no host, or a non-web scheme each fail; all four bad bases give the same message.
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

// The key is an "mv" parameter holding the digest trimmed, lowercased and cut to 16 characters.
// Existing parameters are sorted and an earlier mv is replaced, so the same digest and query give
// the same address whatever order the query came in.
TEST(AddPatchCacheKeyTest, SetsTheVersionParameter) {
  const std::string sha = "ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789";
  EXPECT_EQ(AddPatchCacheKey("https://cdn.test/x.dat?b=2&a=1", sha),
            "https://cdn.test/x.dat?a=1&b=2&mv=abcdef0123456789");
  // Surrounding spaces on the digest are trimmed, the old mv=old is replaced, and the "+" in c=a+b
  // is kept as written.
  EXPECT_EQ(AddPatchCacheKey("https://cdn.test/x.dat?mv=old&c=a+b", " " + sha + " "),
            "https://cdn.test/x.dat?c=a+b&mv=abcdef0123456789");
  // A digest shorter than 16 characters is used whole.
  EXPECT_EQ(AddPatchCacheKey("https://cdn.test/x.dat", "abc"), "https://cdn.test/x.dat?mv=abc");
  // Without a digest the address stays as it was, query included.
  EXPECT_EQ(AddPatchCacheKey("https://cdn.test/x.dat?b=2&a=1", "  "),
            "https://cdn.test/x.dat?b=2&a=1");
  // An address that cannot be parsed comes back untouched rather than failing.
  EXPECT_EQ(AddPatchCacheKey("http://bad host\x7f/", sha), "http://bad host\x7f/");
}

// A server with one file whose answer each test shapes.
class DownloadTest : public ::testing::Test {
 protected:
  // The /patch handler logs headers under the mutex because the server answers on its own threads.
  // It then answers 503 to the first failures_ requests and the body to the rest. /moved redirects
  // to /gone, which has no handler and so answers 404.
  void SetUp() override {
    server_.server().Get("/patch/(.*)", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard<std::mutex> lock(mu_);
        user_agents_.push_back(req.get_header_value("User-Agent"));
        cache_controls_.push_back(req.get_header_value("Cache-Control"));
      }
      // The atomic counter counts every request, failed ones included, which lets tests count
      // attempts.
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

  // Makes a fresh client on each call and always fetches the same /patch/Data/Item.dat address
  // into target_. When chunks is given, each running total from the progress callback is appended
  // to it.
  Status Download(const PatchFile& entry, std::vector<int64_t>* chunks = nullptr) {
    PatchChunkProgress progress;
    if (chunks) progress = [chunks](int64_t n) { chunks->push_back(n); };
    client_ = http::NewClient(std::chrono::seconds(30));
    return DownloadPatchFile(client_.get(), server_.URL("/patch/Data/Item.dat"), target_, progress,
                             entry);
  }

  // The entry's size and digest match content exactly, so serving other bytes exercises the size
  // and digest checks.
  PatchFile EntryFor(const std::string& content) {
    return PatchFile{"Data/Item.dat", static_cast<int64_t>(content.size()), Sha256Hex(content)};
  }

  TestServer server_;
  TempDir dir_;
  std::string target_ = dir_.File("Data/Item.dat");
  // The download writes its bytes here and keeps a resume record at record_; both names sit beside
  // target_.
  std::string tmp_ = dir_.File("Data/Item.dat.brightfold.tmp");
  std::string record_ = dir_.File("Data/Item.dat.brightfold.part");
  std::string body_;
  int failures_ = 0;
  std::atomic<int> requests_{0};
  std::mutex mu_;
  std::vector<std::string> user_agents_, cache_controls_;
  std::unique_ptr<http::Client> client_;
};

// Two buffers plus 12345 bytes force at least three pieces, the last one partial. The totals must
// rise strictly, by at most one buffer each, and end at the full size. Exactly one request must be
// made, carrying the fixed user agent and a no-cache header.
TEST_F(DownloadTest, ExactSizeAndDigestSucceedsThroughTheFixedBuffer) {
  body_ = std::string(kPatchDownloadBufferSize * 2 + 12345, 'q');
  // One differing byte makes the digest depend on every byte landing at its right offset.
  body_[777] = 'x';
  std::vector<int64_t> counts;
  ASSERT_TRUE(Download(EntryFor(body_), &counts));
  EXPECT_EQ(ReadAll(tmp_), body_);
  EXPECT_FALSE(os::Exists(record_)) << "a complete download needs no record";
  int64_t before = 0;
  for (int64_t c : counts) {
    EXPECT_GT(c, before);
    EXPECT_LE(c - before, static_cast<int64_t>(kPatchDownloadBufferSize));
    before = c;
  }
  EXPECT_EQ(before, static_cast<int64_t>(body_.size()));
  EXPECT_EQ(user_agents_, std::vector<std::string>{"Brightfold-Native-Launcher/1.3.1"});
  EXPECT_EQ(cache_controls_, std::vector<std::string>{"no-cache"});
}

// A zero-byte entry succeeds, and the download file reads back empty.
TEST_F(DownloadTest, EmptyFile) {
  body_ = "";
  ASSERT_TRUE(Download(EntryFor("")));
  EXPECT_EQ(ReadAll(tmp_), "");
}

// One byte too many, or three extra buffers, fails as oversize before any digest check. A short
// body reports got != wanted, as in 9 != 10. Right size with one wrong byte fails the digest.
// Every case must remove both the download file and its record.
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
    EXPECT_FALSE(os::Exists(record_)) << c.error;
  }
}

TEST_F(DownloadTest, OversizedResponseNeverWritesPastTheSize) {
  // The limit is tested before a piece is kept: what reached the disk (seen
  // through the progress callback) never exceeds the manifest's size.
  body_ = std::string(4 * kPatchDownloadBufferSize, 'z');
  // With the size at one buffer plus one byte, the first piece fits and the second would pass the
  // limit, so the check must come before that piece is written.
  PatchFile entry = EntryFor(std::string(kPatchDownloadBufferSize + 1, 'z'));
  std::vector<int64_t> counts;
  auto st = Download(entry, &counts);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "descarga mayor al tamaño del manifest");
  for (int64_t c : counts) EXPECT_LE(c, entry.Size);
  EXPECT_FALSE(os::Exists(tmp_));
  EXPECT_FALSE(os::Exists(record_));
}

// A redirect that ends in a 404 reports the final address, not the one asked for, and fails before
// the Data folder exists.
TEST_F(DownloadTest, HttpStatusNamesTheFinalAddress) {
  client_ = http::NewClient(std::chrono::seconds(30));
  auto st = DownloadPatchFile(client_.get(), server_.URL("/moved"), target_, nullptr, EntryFor("x"));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "HTTP 404 en " + server_.URL("/gone"));
  EXPECT_FALSE(os::Exists(dir_.File("Data")));  // nothing written, not even the folder

  // DownloadPatchFile makes a single attempt, so one 503 is enough to fail it, and the error names
  // the requested address.
  failures_ = 1;
  body_ = "x";
  st = Download(EntryFor("x"));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "HTTP 503 en " + server_.URL("/patch/Data/Item.dat"));
}

// A plain file named Data blocks the folder, and the failure surfaces with the mkdir prefix from
// the file-system layer.
TEST_F(DownloadTest, FolderThatCannotBeCreatedIsTheSystemError) {
  dir_.Write("Data", "a file where the folder belongs");
  body_ = "x";
  auto st = Download(EntryFor("x"));
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().message().starts_with("mkdir ")) << st.error().message();
}

// What arrived before the connection broke stays, with the record naming
// its entry, for the next attempt to continue.
TEST_F(DownloadTest, TransportErrorsPassUnchangedAndKeepWhatArrived) {
  // A body cut short by the server.
  server_.server().Get("/cut", [](const httplib::Request&, httplib::Response& res) {
    // The response declares 1000 bytes but the provider stops after 400, so the client sees the
    // connection end mid-body.
    res.set_content_provider(
        1000, "application/octet-stream",
        [](size_t offset, size_t, httplib::DataSink& sink) {
          // Any offset past zero is a later call; returning false ends the response there.
          if (offset > 0) return false;
          sink.write(std::string(400, 'c').data(), 400);
          return true;
        });
  });
  client_ = http::NewClient(std::chrono::seconds(30));
  const PatchFile entry = EntryFor(std::string(1000, 'c'));
  auto st = DownloadPatchFile(client_.get(), server_.URL("/cut"), target_, nullptr, entry);
  ASSERT_FALSE(st);
  EXPECT_FALSE(st.error().message().empty());
  EXPECT_EQ(ReadAll(tmp_), std::string(400, 'c'));
  auto record = DecodePartialRecord(ReadAll(record_));
  ASSERT_TRUE(record) << ReadAll(record_);
  // The record must accept this entry with 400 bytes kept, the same test a later resume applies.
  EXPECT_TRUE(PartialBelongsTo(*record, entry, 400));
  (void)os::Remove(tmp_);
  (void)os::Remove(record_);

  // Nobody listening.
  std::string address;
  {
    // The server is started and then destroyed at the end of this scope, leaving an address with
    // nothing listening; a failure before any byte arrives must leave neither file.
    TestServer gone;
    gone.Start();
    address = gone.URL("/x");
  }
  st = DownloadPatchFile(client_.get(), address, target_, nullptr, EntryFor("x"));
  ASSERT_FALSE(st);
  EXPECT_FALSE(os::Exists(tmp_));
  EXPECT_FALSE(os::Exists(record_));
}

// A null client makes the download use a default client, and it still fetches the body.
TEST_F(DownloadTest, WithoutAClientTheDefaultOneIsUsed) {
  body_ = "default";
  ASSERT_TRUE(DownloadPatchFile(nullptr, server_.URL("/patch/x"), target_, nullptr, EntryFor(body_)));
  EXPECT_EQ(ReadAll(tmp_), "default");
}

class RetryTest : public DownloadTest {
 protected:
  // The hooks log each attempt, failure and pause, and the pause hook does not sleep, so the retry
  // schedule can be checked without waiting. Adopt runs before the fetch and its result is
  // ignored. With no record on disk, no stale bytes are kept.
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
    PartialDownload download(target_, EntryFor("payload"), nullptr);
    (void)download.Adopt();
    PatchTransfer transfer;
    return FetchPatchFile(*client_, server_.URL("/patch/x"), download, nullptr, hooks, transfer);
  }
};

// The log shows on_attempt firing before the pause that precedes the attempt. Pauses grow from 750
// to 1500 ms for plain HTTP failures. The stale download file has no record, so it is replaced and
// ends holding only the payload.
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

// The right size with a wrong digest fails every time. The loop stops after three requests,
// returns the third error and removes both files.
TEST_F(RetryTest, ThreeFailuresReturnTheLastErrorAndNoFile) {
  body_ = "payloaX";  // right size, wrong digest, every time
  std::vector<std::string> events;
  auto st = Run(&events);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "SHA-256 inválido");
  EXPECT_EQ(requests_.load(), 3);
  EXPECT_EQ(events.back(), "failed 3 SHA-256 inválido");
  EXPECT_FALSE(os::Exists(tmp_));
  EXPECT_FALSE(os::Exists(record_));
}

// A cache serving another version's bytes answers the same at once: after
// a file whose size or digest is not the entry's, the pauses are longer and
// grow (2 s, then 4 s), where other failures keep 750 ms and 1.5 s.
TEST_F(RetryTest, BytesOfAnotherVersionAreAskedForAgainAfterLongerPauses) {
  const struct {
    const char* body;  // the entry is "payload"
    const char* error;
  } cases[] = {{"payloaX", "SHA-256 inválido"}, {"payloa", "tamaño inválido: 6 != 7"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    body_ = c.body;
    requests_ = 0;
    std::vector<std::string> events;
    auto st = Run(&events);
    ASSERT_FALSE(st);
    // Size errors and digest errors are both classed as content mismatches, and that class is what
    // lengthens the pauses.
    EXPECT_TRUE(IsContentMismatch(st.error()));
    const std::string failed = std::string(" ") + c.error;
    EXPECT_EQ(events, (std::vector<std::string>{"attempt 1", "failed 1" + failed, "attempt 2",
                                                "sleep 2000", "failed 2" + failed, "attempt 3",
                                                "sleep 4000", "failed 3" + failed}));
  }
}

// Other errors pause 750 ms at attempt 2 and 1500 ms at attempt 3, whatever the mismatch count.
// Mismatches pause 1000 × 2^count ms: 1 gives 2000 and 2 gives 4000. From count 3 on the pause
// stays at 8000, whatever the attempt.
TEST(PatchRetryPauseTest, MismatchesDoubleUpToTheBoundOthersKeepTheirs) {
  const Error unavailable("HTTP 503 en http://127.0.0.1/x");
  TempDir dir;
  // An empty file where the entry wants one byte.
  PartialDownload probe(dir.File("x"), PatchFile{"x", 1, std::string(64, '0')}, nullptr);
  // Finishing a download with no bytes against a one-byte entry yields the classifier's own
  // mismatch error, so the table uses a real one rather than a made-up message.
  Error mismatch = probe.Finish().error();
  ASSERT_TRUE(IsContentMismatch(mismatch)) << mismatch.message();
  EXPECT_FALSE(IsContentMismatch(unavailable));
  const struct {
    int attempt;
    const Error& error;
    int mismatches;
    int64_t ms;
  } cases[] = {
      {2, unavailable, 0, 750},  {3, unavailable, 0, 1500}, {3, unavailable, 1, 1500},
      {2, mismatch, 1, 2000},    {3, mismatch, 2, 4000},    {2, mismatch, 3, 8000},
      {3, mismatch, 9, 8000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PatchRetryPause(c.attempt, c.error, c.mismatches).count(), c.ms)
        << c.attempt << " " << c.error.message() << " " << c.mismatches;
  }
}

// A server whose first answer breaks off part-way; what it does with the
// next request's range each case chooses.
class ResumeTest : public ::testing::Test {
 protected:
  // The handler counts requests and logs their Range and If-Range headers, and it sends the ETag
  // only when one is set. It can drop the requested ranges, and it can serve stale_ on the first
  // request. Only the first request is cut off after cut_ bytes.
  void SetUp() override {
    fresh_ = std::string(600000, '\0');
    // i*31/7 narrowed to char gives bytes that vary by position, so a range joined at the wrong
    // offset changes the digest.
    for (size_t i = 0; i < fresh_.size(); ++i) fresh_[i] = static_cast<char>(i * 31 / 7);
    stale_ = fresh_;
    stale_[599999] ^= 0x55;
    server_.server().Get("/f", [this](const httplib::Request& req, httplib::Response& res) {
      int n = ++requests_;
      ranges_.push_back(req.get_header_value("Range"));
      if_ranges_.push_back(req.get_header_value("If-Range"));
      if (!etag_.empty()) res.set_header("ETag", etag_);
      if (ignore_ranges_) {
        // A server without range support: 200 and everything.
        const_cast<httplib::Request&>(req).ranges.clear();
        res.status = 200;
      }
      // Before the change the server had the stale version.
      auto body = std::make_shared<std::string>(n == 1 && serve_stale_first_ ? stale_ : fresh_);
      // Only the first request breaks off; each later one sends every byte.
      const size_t cut = n == 1 ? cut_ : body->size();
      res.set_content_provider(body->size(), "application/octet-stream",
                               [body, cut](size_t offset, size_t length, httplib::DataSink& sink) {
                                 // Returning false ends the response, so the client receives fewer
                                 // bytes than the declared length.
                                 if (offset >= cut) return false;  // hang up
                                 size_t end = std::min(offset + length, cut);
                                 return sink.write(body->data() + offset, end - offset);
                               });
    });
    server_.Start();
  }

  PatchFile Entry() const {
    return PatchFile{"Data/Item.dat", static_cast<int64_t>(fresh_.size()), Sha256Hex(fresh_)};
  }

  // One download of /f with the retry rule (no pauses), logging events.
  Status Fetch(PartialDownload& download, PatchTransfer& transfer) {
    PatchRetryHooks hooks;
    hooks.on_failure = [this](int a, const Error&) { events_.push_back(Sprintf("failed %d", a)); };
    hooks.on_fall_back = [this](const Error& why) { events_.push_back("full: " + why.message()); };
    // The pauses do nothing, so the retries run at once.
    hooks.sleep = [](std::chrono::milliseconds) {};
    return FetchPatchFile(*client_, server_.URL("/f"), download, nullptr, hooks, transfer);
  }

  TestServer server_;
  TempDir dir_;
  std::string target_ = dir_.File("Data/Item.dat");
  std::string fresh_, stale_;
  std::string etag_ = "\"v1\"";
  size_t cut_ = 300000;
  bool ignore_ranges_ = false;
  bool serve_stale_first_ = false;
  std::atomic<int> requests_{0};
  std::vector<std::string> ranges_, if_ranges_, events_;
  std::unique_ptr<http::Client> client_ = http::NewClient(std::chrono::seconds(30));
};

// The second attempt asks only for the rest and checks that it continues
// the same version; an answer that is the whole file starts it over; a
// continued file that fails its digest is fetched whole once more.
TEST_F(ResumeTest, TheNextAttemptContinuesWhatTheFirstKept) {
  const struct {
    const char* name;
    bool ignore_ranges;
    bool stale_first;
    const char* etag;
    std::vector<std::string> ranges;
    std::vector<std::string> if_ranges;
    std::vector<std::string> events;
    int64_t transferred;
  } cases[] = {
      {"range honoured", false, false, "\"v1\"", {"", "bytes=300000-"}, {"", "\"v1\""},
       {"failed 1"}, 600000},
      {"range ignored", true, false, "\"v1\"", {"", "bytes=300000-"}, {"", "\"v1\""},
       {"failed 1",
        "full: el servidor respondió con el archivo entero a una petición de rangos"},
       900000},
      {"continued another version", false, true, "", {"", "bytes=300000-", ""}, {"", "", ""},
       {"failed 1", "full: SHA-256 inválido"}, 1200000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ignore_ranges_ = c.ignore_ranges;
    serve_stale_first_ = c.stale_first;
    etag_ = c.etag;
    requests_ = 0;
    ranges_.clear();
    if_ranges_.clear();
    events_.clear();
    // The stale version differs only in its last byte, which the first
    // answer never reaches.
    stale_ = fresh_;
    // For the stale case the first byte is flipped, which lies inside the 300000 bytes the first
    // answer delivers, so the joined file fails its digest.
    if (c.stale_first) stale_[0] ^= 0x55;
    PartialDownload download(target_, Entry(), nullptr);
    PatchTransfer transfer;
    ASSERT_TRUE(Fetch(download, transfer));
    EXPECT_EQ(ReadAll(target_ + ".brightfold.tmp"), fresh_);
    EXPECT_FALSE(os::Exists(target_ + ".brightfold.part"));
    EXPECT_EQ(ranges_, c.ranges);
    EXPECT_EQ(if_ranges_, c.if_ranges);
    EXPECT_EQ(events_, c.events);
    // The transferred total counts every byte received, including discarded ones. So 300000 +
    // 300000 = 600000 when the range is honoured. 300000 + 600000 = 900000 when the whole file
    // comes back. 300000 + 300000 + 600000 = 1200000 when the joined file fails and is fetched
    // again.
    EXPECT_EQ(transfer.transferred, c.transferred);
    (void)os::Remove(target_ + ".brightfold.tmp");
  }
}

// A later run finds the download file and its record: it re-reads the kept
// bytes into the digest and asks only for the rest, with the validator the
// record keeps. A record of another entry (an older manifest), or none,
// means starting over.
TEST_F(ResumeTest, ALaterRunContinuesOnlyTheSameEntrysFile) {
  // The cut point equals the full size, so no request breaks off and only the kept bytes from the
  // earlier run matter.
  cut_ = fresh_.size();  // no breaking off here
  // Same path and size but a different digest, so only the digest can tell this record from the
  // current entry's.
  const PatchFile other{"Data/Item.dat", 600000, Sha256Hex("older")};
  const struct {
    const char* name;
    std::optional<PatchFile> recorded;
    int64_t kept;
    std::vector<std::string> ranges;
    std::vector<std::string> if_ranges;
  } cases[] = {
      {"same entry", Entry(), 250000, {"bytes=250000-"}, {"\"v0\""}},
      {"older entry", other, 0, {""}, {""}},
      {"no record", std::nullopt, 0, {""}, {""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ranges_.clear();
    if_ranges_.clear();
    dir_.Write("Data/Item.dat.brightfold.tmp", fresh_.substr(0, 250000));
    if (c.recorded) {
      dir_.Write("Data/Item.dat.brightfold.part",
                 EncodePartialRecord({c.recorded->Size, c.recorded->SHA256, "\"v0\""}));
    }
    std::vector<int64_t> counts;
    PartialDownload download(target_, Entry(), [&counts](int64_t n) { counts.push_back(n); });
    // Adopt returns how many bytes it kept: 250000 only when the record matches the entry.
    // Otherwise it returns 0 and the next request carries no Range header.
    auto kept = download.Adopt();
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, c.kept);
    // After adopting, the record remains only when bytes were kept; an older entry's record is
    // removed.
    EXPECT_EQ(os::Exists(target_ + ".brightfold.part"), c.kept > 0);
    EXPECT_EQ(counts.empty() ? 0 : counts.back(), c.kept) << "kept bytes count as they are read";
    PatchTransfer transfer;
    ASSERT_TRUE(Fetch(download, transfer));
    EXPECT_EQ(ReadAll(target_ + ".brightfold.tmp"), fresh_);
    // Only the bytes requested in this run count as transferred, while progress still ends at the
    // full size because kept bytes were reported when re-read.
    EXPECT_EQ(transfer.transferred, static_cast<int64_t>(fresh_.size()) - c.kept);
    EXPECT_EQ(ranges_, c.ranges);
    EXPECT_EQ(if_ranges_, c.if_ranges);
    EXPECT_EQ(counts.back(), static_cast<int64_t>(fresh_.size()));
    (void)os::Remove(target_ + ".brightfold.tmp");
  }
}

}  // namespace
}  // namespace common
