// Byte ranges: the Range header, Content-Range, the reading of 206 bodies
// (byte_ranges.h), and one range request against a real server on
// 127.0.0.1 (range_fetch.h).

#include "common/net/byte_ranges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "common/net/range_fetch.h"
#include "support/test_server.h"

namespace common::http {
namespace {

using namespace std::chrono_literals;
using testing_support::TestServer;

TEST(ContentRangeTest, AcceptsOnlyASatisfiedRangeInsideItsLength) {
  const struct {
    const char* text;
    bool ok;
    int64_t first, last, complete;
  } cases[] = {
      {"bytes 0-9/10", true, 0, 9, 10},
      {"bytes 5-5/6", true, 5, 5, 6},
      {"BYTES  100-199/1000 ", true, 100, 199, 1000},
      {"bytes 0-9223372036854775806/9223372036854775807", true, 0, 9223372036854775806,
       9223372036854775807},
      {"bytes 0-9/*", false},
      {"bytes */10", false},
      {"bytes 9-0/10", false},
      {"bytes 0-10/10", false},
      {"bytes -1-9/10", false},
      {"bytes +1-9/10", false},
      {"bytes 0-9/9223372036854775808", false},
      {"bytes 0x1-9/10", false},
      {"items 0-9/10", false},
      {"bytes0-9/10", false},
      {"bytes 0-/10", false},
      {"", false},
  };
  for (const auto& c : cases) {
    auto r = ParseContentRange(c.text);
    ASSERT_EQ(r.has_value(), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_TRUE(IsRangeRefused(r.error())) << c.text;
      continue;
    }
    EXPECT_EQ(r->first, c.first) << c.text;
    EXPECT_EQ(r->last, c.last) << c.text;
    EXPECT_EQ(r->complete, c.complete) << c.text;
  }
}

TEST(RangeListTest, OrderedApartAndInsideOrRefused) {
  const struct {
    std::vector<ByteRange> ranges;
    int64_t complete;
    const char* header;  // nullptr: not a valid list
  } cases[] = {
      {{{0, 10}}, 100, "bytes=0-9"},      {{{0, 10}, {20, 5}}, 100, "bytes=0-9,20-24"},
      {{{90, 10}}, 100, "bytes=90-"},     {{{0, 100}}, 100, "bytes=0-"},
      {{{0, 10}, {10, 5}}, 100, nullptr},  // touching: one range
      {{{20, 5}, {0, 10}}, 100, nullptr}, {{{0, 10}, {5, 10}}, 100, nullptr},
      {{{0, 0}}, 100, nullptr},           {{{95, 10}}, 100, nullptr},
      {{{-1, 5}}, 100, nullptr},          {{}, 100, nullptr},
  };
  for (const auto& c : cases) {
    bool valid = ValidRangeList(c.ranges, c.complete);
    EXPECT_EQ(valid, c.header != nullptr) << (c.header ? c.header : "(invalid)");
    if (valid) {
      EXPECT_EQ(RangeHeaderValue(c.ranges, c.complete), c.header);
    }
  }
}

TEST(RangeValidatorTest, StrongETagElseLastModified) {
  ResponseHead both{
      206, "", {{"Last-Modified", "Tue, 01 Dec 2026 10:00:00 GMT"}, {"ETag", "\"abc\""}}};
  ResponseHead weak{
      206, "", {{"etag", "W/\"abc\""}, {"last-modified", "Tue, 01 Dec 2026 10:00:00 GMT"}}};
  ResponseHead none{206, "", {{"Content-Length", "3"}}};
  EXPECT_EQ(RangeValidator(both), "\"abc\"");
  EXPECT_EQ(RangeValidator(weak), "Tue, 01 Dec 2026 10:00:00 GMT");
  EXPECT_EQ(RangeValidator(none), "");
}

// The resource of the reader tests: 20 bytes "abcdefghijklmnopqrst".
const std::string kResource = "abcdefghijklmnopqrst";
const std::vector<ByteRange> kWanted = {{2, 3}, {10, 4}};  // "cde", "klmn"

std::string Part(const std::string& boundary, int64_t first, int64_t last,
                 const std::string& complete = "20") {
  return "\r\n--" + boundary + "\r\nContent-Type: text/plain\r\nContent-Range: bytes " +
         std::to_string(first) + "-" + std::to_string(last) + "/" + complete + "\r\n\r\n" +
         kResource.substr(static_cast<size_t>(first), static_cast<size_t>(last - first + 1));
}

ResponseHead MultipartHead(const std::string& boundary_param) {
  return ResponseHead{
      206, "", {{"Content-Type", "multipart/byteranges; boundary=" + boundary_param}}};
}

// Reads body through a reader for head, fed in pieces of `step` bytes, and
// returns the bytes delivered, in order. A delivery at any other offset than
// the next wanted byte's is an error of the test.
Result<std::string> Read(const ResponseHead& head, const std::string& body, size_t step,
                         std::vector<ByteRange> wanted = kWanted) {
  auto reader = RangeBodyReader::ForHead(head, wanted, 20);
  if (!reader) return Fail(reader.error());
  std::string got;
  size_t range = 0;
  int64_t next = wanted.front().offset;
  RangeDataSink sink = [&](int64_t offset, std::string_view bytes) -> Status {
    if (range == wanted.size() || offset != next || bytes.empty() ||
        offset + static_cast<int64_t>(bytes.size()) > wanted[range].end()) {
      ADD_FAILURE() << "delivered " << bytes.size() << " bytes at " << offset << ", next " << next;
      return Fail(Error("wrong delivery"));
    }
    got += bytes;
    next += static_cast<int64_t>(bytes.size());
    if (next == wanted[range].end() && ++range < wanted.size()) next = wanted[range].offset;
    return {};
  };
  for (size_t at = 0; at < body.size(); at += step) {
    if (auto st = reader->Feed(std::string_view(body).substr(at, step), sink); !st) {
      return Fail(st.error());
    }
  }
  if (auto st = reader->Finish(); !st) return Fail(st.error());
  return got;
}

// Offsets may split at any byte, so every answer is fed whole and in pieces
// of 1, 3 and 7 bytes.
TEST(RangeBodyReaderTest, DeliversExactlyTheWantedBytesHoweverTheyAreFramed) {
  const std::string close = "\r\n--XY--\r\n";
  const struct {
    const char* name;
    ResponseHead head;
    std::string body;
    std::vector<ByteRange> wanted;
  } cases[] = {
      {"multipart", MultipartHead("XY"), Part("XY", 2, 4) + Part("XY", 10, 13) + close, kWanted},
      {"quoted boundary, preamble, padding", MultipartHead("\"XY\""),
       "preamble text\r\n--XY  \r\nContent-Range: bytes 2-4/20\r\n\r\ncde" + Part("XY", 10, 13) +
           close + "epilogue",
       kWanted},
      {"ranges joined by the server", MultipartHead("XY"), Part("XY", 0, 15) + close, kWanted},
      // Parameters before the boundary once sent the parameter search round
      // in a circle for good.
      {"parameters before the boundary",
       ResponseHead{206, "", {{"Content-Type", "multipart/byteranges; a=1; b=2; boundary=XY"}}},
       Part("XY", 2, 4) + Part("XY", 10, 13) + close, kWanted},
      {"single part", ResponseHead{206, "", {{"Content-Range", "bytes 2-4/20"}}}, "cde", {{2, 3}}},
      {"single part joining both", ResponseHead{206, "", {{"Content-Range", "bytes 2-13/20"}}},
       kResource.substr(2, 12), kWanted},
  };
  for (const auto& c : cases) {
    std::string want;
    for (const ByteRange& r : c.wanted) want += kResource.substr(r.offset, r.length);
    for (size_t step : {c.body.size(), size_t{1}, size_t{3}, size_t{7}}) {
      auto got = Read(c.head, c.body, step, c.wanted);
      ASSERT_TRUE(got) << c.name << " step " << step << ": " << got.error().message();
      EXPECT_EQ(*got, want) << c.name << " step " << step;
    }
  }
}

TEST(RangeBodyReaderTest, RefusesEveryInconsistentAnswer) {
  const std::string close = "\r\n--XY--\r\n";
  const std::string good2 = Part("XY", 2, 4);
  const std::string good10 = Part("XY", 10, 13);
  const struct {
    const char* name;
    ResponseHead head;
    std::string body;
  } cases[] = {
      {"no Content-Range", ResponseHead{206, "", {}}, "cde"},
      {"single part of another length", ResponseHead{206, "", {{"Content-Range", "bytes 2-4/21"}}},
       "cde"},
      {"single part at another place", ResponseHead{206, "", {{"Content-Range", "bytes 3-5/20"}}},
       "def"},
      {"single part longer than it says",
       ResponseHead{206, "", {{"Content-Range", "bytes 2-4/20"}}}, "cdef"},
      {"single part cut short", ResponseHead{206, "", {{"Content-Range", "bytes 2-4/20"}}}, "cd"},
      {"part of another length", MultipartHead("XY"), good2 + Part("XY", 10, 13, "21") + close},
      {"second range missing", MultipartHead("XY"), good2 + close},
      {"parts out of order", MultipartHead("XY"), good10 + good2 + close},
      {"parts overlapping", MultipartHead("XY"), Part("XY", 2, 11) + Part("XY", 10, 13) + close},
      {"part longer than its Content-Range", MultipartHead("XY"), good2 + "X" + good10 + close},
      {"part without Content-Range", MultipartHead("XY"),
       "\r\n--XY\r\nContent-Type: text/plain\r\n\r\ncde" + good10 + close},
      {"part with two Content-Range", MultipartHead("XY"),
       "\r\n--XY\r\nContent-Range: bytes 2-4/20\r\nContent-Range: bytes 2-4/20\r\n\r\ncde" +
           good10 + close},
      {"no closing delimiter", MultipartHead("XY"), good2 + good10},
      {"another boundary", MultipartHead("XY"),
       Part("ZZ", 2, 4) + Part("ZZ", 10, 13) + "\r\n--ZZ--"},
      // A part must carry a byte asked for: parts between the ranges or
      // after the last one would let a server send without end.
      {"part between the ranges", MultipartHead("XY"), good2 + Part("XY", 6, 7) + good10 + close},
      {"part after the last range", MultipartHead("XY"),
       good2 + good10 + Part("XY", 15, 15) + close},
      {"endless part headers", MultipartHead("XY"), "\r\n--XY\r\n" + std::string(5000, 'h')},
      {"no delimiter at all", MultipartHead("XY"), std::string(2000, 'p')},
  };
  for (const auto& c : cases) {
    for (size_t step : {c.body.size(), size_t{1}}) {
      auto got = Read(c.head, c.body, step == 0 ? 1 : step);
      ASSERT_FALSE(got) << c.name << " step " << step << " gave " << *got;
      EXPECT_TRUE(IsRangeRefused(got.error())) << c.name << ": " << got.error().message();
    }
  }
}

// A server on 127.0.0.1 whose answer to a range request each case chooses.
class FetchRangesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resource_ = std::string(100000, '\0');
    for (size_t i = 0; i < resource_.size(); ++i) resource_[i] = static_cast<char>('a' + i % 23);
    server_.server().Get("/file", [this](const httplib::Request& req, httplib::Response& res) {
      ranges_seen_.push_back(req.get_header_value("Range"));
      if (mode_ == "ignore") {
        // As a server without range support answers: 200 and everything.
        const_cast<httplib::Request&>(req).ranges.clear();
        res.status = 200;
        res.set_content(resource_, "application/octet-stream");
      } else if (mode_ == "416") {
        const_cast<httplib::Request&>(req).ranges.clear();
        res.status = 416;
      } else if (mode_ == "503") {
        const_cast<httplib::Request&>(req).ranges.clear();
        res.status = 503;
      } else if (mode_ == "epilogue" || mode_ == "more parts") {
        // The two ranges the test asks for, then without end: bytes after
        // the closing delimiter, or parts nobody asked for, of one byte (and
        // a long header) at every further offset.
        const_cast<httplib::Request&>(req).ranges.clear();
        res.status = 206;
        auto part = [this](size_t first, size_t last, const std::string& header) {
          return "\r\n--XY\r\nContent-Range: bytes " + std::to_string(first) + "-" +
                 std::to_string(last) + "/100000\r\n" + header + "\r\n" +
                 resource_.substr(first, last - first + 1);
        };
        auto next = std::make_shared<size_t>(21000);
        const bool epilogue = mode_ == "epilogue";
        std::string head = part(10, 19, "") + part(20000, 20999, "");
        if (epilogue) head += "\r\n--XY--\r\n";
        res.set_chunked_content_provider(
            "multipart/byteranges; boundary=XY",
            [head, part, next, epilogue](size_t offset, httplib::DataSink& sink) {
              if (offset == 0) return sink.write(head.data(), head.size());
              std::string more;
              if (epilogue) {
                more.assign(64 * 1024, 'e');
              } else {
                if (*next >= 100000) {
                  const std::string close = "\r\n--XY--\r\n";
                  sink.write(close.data(), close.size());
                  sink.done();
                  return true;
                }
                for (int i = 0; i < 16 && *next < 100000; ++i, ++*next) {
                  more += part(*next, *next, "X-Filler: " + std::string(4000, 'f') + "\r\n");
                }
              }
              return sink.write(more.data(), more.size());
            });
      } else if (mode_ == "shifted") {
        // Answers a range one byte further on than the one asked for.
        const_cast<httplib::Request&>(req).ranges.clear();
        res.status = 206;
        res.set_header("Content-Range", "bytes 11-20/100000");
        res.set_content(resource_.substr(11, 10), "application/octet-stream");
      } else {
        // cpp-httplib answers ranges itself: 206, multipart for several.
        res.set_content(resource_, "application/octet-stream");
      }
    });
    // A host that answers one range per request: several get 200 and the
    // whole resource, written a piece at a time and counted once the socket
    // took it.
    server_.server().Get("/big", [this](const httplib::Request& req, httplib::Response& res) {
      res.set_header("ETag", "\"v2\"");
      if (req.ranges.size() > 1) {
        const_cast<httplib::Request&>(req).ranges.clear();
        res.status = 200;
      }
      res.set_content_provider(big_.size(), "application/octet-stream",
                               [this](size_t offset, size_t length, httplib::DataSink& sink) {
                                 size_t n = std::min<size_t>(length, 64 * 1024);
                                 if (!sink.write(big_.data() + offset, n)) return false;
                                 big_written_ += static_cast<int64_t>(n);
                                 return true;
                               });
    });
    server_.Start();
  }

  // Fetches ranges; returns the bytes in order as one text, or the error.
  Result<std::string> Fetch(std::vector<ByteRange> ranges, bool* whole = nullptr,
                            int64_t* received = nullptr, const std::string& path = "/file",
                            std::vector<Header> headers = {}) {
    std::string got;
    RangeHandler h;
    h.on_received = [received](int64_t n) {
      if (received) *received += n;
    };
    h.on_head = [whole](const ResponseHead&, bool w) -> Status {
      if (whole) *whole = w;
      return {};
    };
    h.on_bytes = [&got](int64_t, std::string_view bytes) -> Status {
      got += bytes;
      return {};
    };
    const int64_t complete = static_cast<int64_t>(path == "/big" ? big_.size() : resource_.size());
    auto st = FetchRanges(*client_, {server_.URL(path), std::move(headers)}, ranges, complete, h);
    if (!st) return Fail(st.error());
    return got;
  }

  std::string resource_;
  std::string big_;
  std::atomic<int64_t> big_written_{0};
  std::string mode_;
  std::vector<std::string> ranges_seen_;
  TestServer server_;
  std::unique_ptr<Client> client_ = NewClient(10s);
};

TEST_F(FetchRangesTest, OneOrSeveralRangesInOneRequest) {
  auto one = Fetch({{10, 10}});
  ASSERT_TRUE(one) << one.error().message();
  EXPECT_EQ(*one, resource_.substr(10, 10));

  auto several = Fetch({{0, 5}, {4096, 3000}, {99990, 10}});
  ASSERT_TRUE(several) << several.error().message();
  EXPECT_EQ(*several,
            resource_.substr(0, 5) + resource_.substr(4096, 3000) + resource_.substr(99990));
  EXPECT_EQ(ranges_seen_, (std::vector<std::string>{"bytes=10-19", "bytes=0-4,4096-7095,99990-"}));
}

TEST_F(FetchRangesTest, AnswersOtherThanTheRangesAreToldApart) {
  mode_ = "ignore";
  bool whole = false;
  auto all = Fetch({{10, 10}}, &whole);
  ASSERT_TRUE(all) << all.error().message();
  EXPECT_TRUE(whole);
  EXPECT_EQ(*all, resource_);

  for (const char* mode : {"416", "shifted"}) {
    mode_ = mode;
    auto refused = Fetch({{10, 10}});
    ASSERT_FALSE(refused) << mode;
    EXPECT_TRUE(IsRangeRefused(refused.error())) << mode << ": " << refused.error().message();
    EXPECT_FALSE(IsSeveralRangesRefused(refused.error())) << mode;
  }
  // A server error is passing trouble, not a refusal of ranges.
  mode_ = "503";
  auto busy = Fetch({{10, 10}});
  ASSERT_FALSE(busy);
  EXPECT_FALSE(IsRangeRefused(busy.error()));
  EXPECT_EQ(busy.error().message(), "HTTP 503 en " + server_.URL("/file"));
}

// Whatever a server sends once every byte asked for has come is read only
// a little: bytes after the closing delimiter (an epilogue, which a reader
// ignores) end the exchange with the ranges delivered; further parts are a
// refusal of ranges. Before, a server held the reader for the whole
// exchange's time-out, gigabytes later.
TEST_F(FetchRangesTest, NothingEndlessFollowsTheLastRange) {
  const std::vector<ByteRange> ranges = {{10, 10}, {20000, 1000}};
  for (const char* mode : {"epilogue", "more parts"}) {
    SCOPED_TRACE(mode);
    mode_ = mode;
    int64_t received = 0;
    const auto start = std::chrono::steady_clock::now();
    auto got = Fetch(ranges, nullptr, &received);
    if (mode_ == "epilogue") {
      EXPECT_TRUE(got && *got == resource_.substr(10, 10) + resource_.substr(20000, 1000))
          << (got ? "other bytes" : got.error().message());
    } else {
      EXPECT_TRUE(!got && IsRangeRefused(got.error()))
          << (got ? "accepted" : got.error().message());
    }
    // At most one receive buffer past the limit, whatever the server sends.
    EXPECT_LT(received, 1 << 20);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  }
}

// A request for several ranges answered with the whole resource (a host
// that honours one range per request) is told apart and its body left
// unread: the server stops far short of the resource, and the next request
// of the same client works (the connection was not reused with the rest of
// the body in it). Answered whole because the resource changed (another
// validator than If-Range's), the body is the new version, read whole.
TEST_F(FetchRangesTest, SeveralRangesAnsweredWholeAreLeftUnread) {
  big_ = std::string(64 << 20, '\0');
  for (size_t i = 0; i < big_.size(); i += 4096) big_[i] = static_cast<char>(i / 4096);
  const std::vector<ByteRange> several = {{10, 10}, {1 << 20, 4096}, {40 << 20, 10}};
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    int64_t received = 0;
    bool whole = false;
    auto refused = Fetch(several, &whole, &received, "/big");
    ASSERT_FALSE(refused) << "read " << received << " bytes";
    EXPECT_TRUE(IsSeveralRangesRefused(refused.error())) << refused.error().message();
    // A refusal of ranges to a caller who knows no better.
    EXPECT_TRUE(IsRangeRefused(refused.error()));
    EXPECT_EQ(received, 0);
    auto one = Fetch({{1 << 20, 4096}}, nullptr, nullptr, "/big");
    ASSERT_TRUE(one) << one.error().message();
    EXPECT_TRUE(*one == big_.substr(1 << 20, 4096));
  }
  // What the sockets' buffers hold at the most (a few MiB each way on
  // loopback, more under load), far short of three whole resources.
  EXPECT_LT(big_written_.load(), static_cast<int64_t>(big_.size() / 2));

  bool whole = false;
  auto changed = Fetch(several, &whole, nullptr, "/big", {{"If-Range", "\"v1\""}});
  ASSERT_TRUE(changed) << changed.error().message();
  EXPECT_TRUE(whole);
  EXPECT_TRUE(*changed == big_);
}

}  // namespace
}  // namespace common::http
