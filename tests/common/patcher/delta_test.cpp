// Delta downloads in the patch loop: an entry with a block index and an
// older version of its file in the client folder is built from the local
// blocks and ranges of the rest, served by a real server on 127.0.0.1; every
// kind of trouble with the index or the ranges ends in the whole file.

#include "common/patcher/delta.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/base/format.h"
#include "common/base/sha256.h"
#include "common/os/file.h"
#include "common/patcher/block_index_build.h"
#include "common/patcher/patch_loop.h"
#include "support/noise.h"
#include "support/temp_dir.h"
#include "support/test_clock.h"
#include "support/test_server.h"

namespace common {
namespace {

using testing_support::ReadAll;
using testing_support::TempDir;
using testing_support::TestClock;
using testing_support::TestServer;

using testing_support::Noise;

class Events : public PatchLoopObserver {
 public:
  void FallBack(const PatchFile& f, const Error& why) override {
    lines.push_back("full " + f.Path + ": " + why.message());
  }
  void SingleRanges(const PatchFile& f, std::string_view host, const Error& why) override {
    lines.push_back("single ranges " + std::string(host) + " (" + f.Path + "): " + why.message());
  }
  void FileTransfer(const PatchFile& f, const PatchTransfer& t) override {
    transfer = t;
    lines.push_back(PatchTransferLine(f, t));
  }
  void FileProgress(size_t, const PatchFile&, int64_t done) override {
    EXPECT_GE(done, last_done) << "progress went back";
    last_done = done;
  }
  bool StopRequested() override { return stop && stop(); }
  std::vector<std::string> lines;
  std::function<bool()> stop;
  PatchTransfer transfer;
  int64_t last_done = 0;
};

// A static file server as a web server or CDN is: files and their indexes
// under /files/, ranges answered (one or several per request), and the
// body bytes it sent counted.
class DeltaRunTest : public ::testing::Test {
 protected:
  static constexpr int64_t kBlock = 1024;

  void SetUp() override {
    target_ = Noise(256 * 1024 + 100, 11);
    server_.server().Get("/files/(.*)", [this](const httplib::Request& req,
                                               httplib::Response& res) {
      std::string content;
      {
        std::lock_guard lock(mu_);
        requests_.push_back(req.matches[1].str() + " " + req.get_header_value("Range"));
        auto it = files_.find(req.matches[1].str());
        if (it == files_.end()) {
          res.status = 404;
          return;
        }
        content = it->second;
      }
      if (req.ranges.size() == 1 && single_range_delay_.count() > 0) {
        // A distant host: each answer takes a while, and how many are on
        // their way at once shows how many connections the client uses.
        const int now = ++in_flight_;
        int seen = most_in_flight_;
        while (now > seen && !most_in_flight_.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(single_range_delay_);
        if (req.get_header_value("Range") == slow_range_) {
          // Long enough for the client to wait for this very range.
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          stop_asked_ = true;
          std::this_thread::sleep_for(std::chrono::milliseconds(700));
        }
        --in_flight_;
      }
      const std::string path = req.matches[1].str();
      if (refuse_index_ranges_ && !req.ranges.empty() && path.ends_with(".brightfold.idx")) {
        const_cast<httplib::Request&>(req).ranges.clear();
        res.status = 416;
        return;
      }
      if (ignore_ranges_ ||
          (req.ranges.size() > 1 && (single_ranges_ == "*" || single_ranges_ == path))) {
        const_cast<httplib::Request&>(req).ranges.clear();
        res.status = 200;
      } else if (req.ranges.size() > 1) {
        // Laid out here: cpp-httplib names a length of 0 in the parts it
        // makes from a content provider.
        std::string body;
        for (auto [first, last] : req.ranges) {
          if (last < 0) last = static_cast<ssize_t>(content.size()) - 1;
          body += Sprintf("\r\n--XY\r\nContent-Range: bytes %d-%d/%d\r\n\r\n", first, last,
                          content.size()) +
                  content.substr(first, last - first + 1);
        }
        body += "\r\n--XY--\r\n";
        const_cast<httplib::Request&>(req).ranges.clear();
        res.status = 206;
        sent_ += static_cast<int64_t>(body.size());
        res.set_content(body, "multipart/byteranges; boundary=XY");
        return;
      }
      auto body = std::make_shared<std::string>(std::move(content));
      // Written a piece at a time and counted once the socket took it, so
      // that an answer the client stops reading shows how far it went.
      res.set_content_provider(body->size(), "application/octet-stream",
                               [this, body](size_t offset, size_t length, httplib::DataSink& sink) {
                                 size_t n = std::min<size_t>(length, 64 * 1024);
                                 if (!sink.write(body->data() + offset, n)) return false;
                                 sent_ += static_cast<int64_t>(n);
                                 return true;
                               });
    });
    server_.Start();
  }

  // Publishes content as Data/x.pak (or Data/NAME) with the index of
  // index_source (the content itself unless a test makes it lie).
  PatchFile Publish(const std::string& content, const std::string* index_source = nullptr,
                    const std::string& name = "x.pak") {
    PatchFile f{"Data/" + name, static_cast<int64_t>(content.size()), Sha256Hex(content)};
    auto index =
        BuildBlockIndex(site_.Write(name, index_source ? *index_source : content), kBlock);
    EXPECT_TRUE(index) << index.error().message();
    // Labelled as content's, whatever its blocks say.
    index->file_size = f.Size;
    Sha256 h;
    h.Update(content);
    index->file_sha256 = h.Finish();
    std::string encoded = EncodeBlockIndex(*index);
    f.BlockIndex = PatchBlockIndexRef{static_cast<int64_t>(encoded.size()), Sha256Hex(encoded)};
    std::lock_guard lock(mu_);
    files_[f.Path] = content;
    files_[f.Path + ".brightfold.idx"] = std::move(encoded);
    return f;
  }

  Status Run(const PatchFile& f) { return Run(std::vector<PatchFile>{f}); }
  Status Run(std::vector<PatchFile> files, int64_t connections = 1) {
    PatchLoopInput input{"http://cms.test/api", server_.URL("/files/"), client_dir_.path(),
                         std::move(files)};
    input.connections = connections;
    input.new_client = [] { return http::NewClient(std::chrono::seconds(30)); };
    return RunPatchLoop(*client_, clock_, input, events_);
  }

  std::string target_;
  TempDir site_, client_dir_;
  TestServer server_;
  std::mutex mu_;
  std::map<std::string, std::string> files_;
  std::vector<std::string> requests_;
  std::atomic<int64_t> sent_{0};
  bool ignore_ranges_ = false;  // 200 to every range request
  // The path whose requests for several ranges get 200 and everything
  // ("*": every path).
  std::string single_ranges_;
  bool refuse_index_ranges_ = false;  // 416 to a range request for an index
  std::chrono::milliseconds single_range_delay_{0};
  std::atomic<int> in_flight_{0}, most_in_flight_{0};
  std::string slow_range_;  // the Range of a request that asks for a stop
  std::atomic<bool> stop_asked_{false};
  TestClock clock_;
  Events events_;
  std::unique_ptr<http::Client> client_ = http::NewClient(std::chrono::seconds(30));
};

// The local file is the player's older version: only the blocks a change
// touched travel, wherever the unchanged data moved to.
TEST_F(DeltaRunTest, OnlyTheChangedBlocksTravel) {
  auto with = [this](size_t at, size_t remove, const std::string& insert) {
    return target_.substr(0, at) + insert + target_.substr(at + remove);
  };
  const struct {
    const char* name;
    std::string local;
    int64_t max_transferred;
  } cases[] = {
      {"bytes inserted (the local file lacks them)", with(3000, 1024, ""), 2 * kBlock},
      {"bytes removed (the local file has more)", with(90000, 0, Noise(700, 12)), 2 * kBlock},
      {"local file longer", target_ + Noise(40000, 13), kBlock},
      {"local file shorter", target_.substr(0, 200 * 1024), 56 * 1024 + 100},
  };
  const PatchFile f = Publish(target_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    client_dir_.Write("Data/x.pak", c.local);
    sent_ = 0;
    events_ = Events();
    ASSERT_TRUE(Run(f)) << c.name;
    EXPECT_EQ(ReadAll(client_dir_.File("Data/x.pak")), target_);
    ASSERT_EQ(events_.lines.size(), 1u) << (events_.lines.empty() ? "" : events_.lines[0]);
    EXPECT_TRUE(events_.lines[0].starts_with("delta Data/x.pak reused=")) << events_.lines[0];
    EXPECT_LE(events_.transfer.transferred, c.max_transferred);
    EXPECT_EQ(events_.transfer.reused + events_.transfer.transferred, f.Size);
    // The server's count: the index and the ranges, nothing more.
    EXPECT_EQ(sent_.load(), events_.transfer.index + events_.transfer.transferred);
    EXPECT_EQ(events_.last_done, f.Size);
  }
}

// An index that cannot be used, or ranges the server does not honour, cost
// the delta and nothing else: one line says why and the whole file comes.
TEST_F(DeltaRunTest, AnyTroubleEndsInTheWholeFile) {
  std::string local = target_;
  local.replace(100000, 5, "xxxxx");
  const struct {
    const char* name;
    std::function<PatchFile()> publish;
    bool ignore_ranges;
    std::string why;
  } cases[] = {
      {"index digest other than the manifest's",
       [&] {
         PatchFile f = Publish(target_);
         f.BlockIndex->SHA256 = Sha256Hex("another index");
         return f;
       },
       false, "índice de bloques: SHA-256 inválido"},
      {"index whose blocks are not the target's", [&] { return Publish(target_, &local); }, false,
       "SHA-256 inválido"},
      {"index missing on the server",
       [&] {
         PatchFile f = Publish(target_);
         std::lock_guard lock(mu_);
         files_.erase("Data/x.pak.brightfold.idx");
         return f;
       },
       false, "índice de bloques: HTTP 404 en "},
      {"index size in the manifest out of range",
       [&] {
         PatchFile f = Publish(target_);
         f.BlockIndex->Size = kMaxBlockIndexSize + 1;
         return f;
       },
       false, "índice de bloques inválido en el manifest"},
      {"server ignoring ranges", [&] { return Publish(target_); }, true,
       "el servidor respondió con el archivo entero a una petición de rangos"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    client_dir_.Write("Data/x.pak", local);
    ignore_ranges_ = c.ignore_ranges;
    events_ = Events();
    const PatchFile f = c.publish();
    ASSERT_TRUE(Run(f));
    EXPECT_EQ(ReadAll(client_dir_.File("Data/x.pak")), target_);
    // A host without ranges answered the index's two ranges whole first.
    if (c.ignore_ranges && !events_.lines.empty() &&
        events_.lines[0].starts_with("single ranges ")) {
      events_.lines.erase(events_.lines.begin());
    }
    ASSERT_FALSE(events_.lines.empty());
    EXPECT_TRUE(events_.lines[0].starts_with("full Data/x.pak: " + c.why)) << events_.lines[0];
    EXPECT_EQ(std::count_if(events_.lines.begin(), events_.lines.end(),
                            [](const std::string& l) { return l.starts_with("full "); }),
              1);
    EXPECT_EQ(events_.last_done, f.Size);
  }
}

// A host that answers a request for several ranges with the whole file (an
// object store, nginx with max_ranges 1, a cache on a miss) gets one range
// per request, ranges less than kSingleRangeGap apart asked for as one. The
// index, asked for as two ranges, tells before any range of the file is
// asked for; a host that answers the file's ranges whole all the same (a
// cache that holds the index but not the file) has that answer left unread.
// A host that answers even one range with the whole file is read whole, as
// before.
TEST_F(DeltaRunTest, AHostAnsweringSeveralRangesWholeGetsThemOneAtATime) {
  // Far more than the sockets between server and client can hold.
  target_ = Noise(48 << 20, 14);
  std::string local = target_;
  for (size_t at : {30000, 50000, 20 << 20, 40 << 20}) local.replace(at, 5, "xxxxx");
  const PatchFile f = Publish(target_);
  const std::string single = "single ranges " + server_.URL("") +
                             " (Data/x.pak): el servidor respondió con el archivo entero a una "
                             "petición de varios rangos";
  const int64_t half = f.BlockIndex->Size / 2;
  const std::string index = Sprintf("Data/x.pak.brightfold.idx bytes=0-%d,%d-", half - 1, half);
  const std::string several =
      "Data/x.pak bytes=29696-30719,49152-50175,20971520-20972543,41943040-41944063";
  const std::vector<std::string> one_each = {"Data/x.pak bytes=29696-50175",
                                             "Data/x.pak bytes=20971520-20972543",
                                             "Data/x.pak bytes=41943040-41944063"};
  auto then = [](std::vector<std::string> first, const std::vector<std::string>& rest) {
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
  };
  const struct {
    const char* name;
    std::string single_ranges;
    bool ignore_ranges, refuse_index_ranges;
    std::vector<std::string> lines;  // their starts
    std::vector<std::string> requests;
    int64_t max_transferred;
    int64_t max_unread;
  } cases[] = {
      {"several ranges per request", "", false, false, {"delta Data/x.pak reused="},
       {index, several}, 8 * kBlock, 0},
      {"one range per request", "*", false, false, {single, "delta Data/x.pak reused="},
       then({index}, one_each), 24 * kBlock, 0},
      {"several ranges of the file answered whole", "Data/x.pak", false, false,
       {single, "delta Data/x.pak reused="}, then({index, several}, one_each), 24 * kBlock,
       f.Size / 8},
      {"the index's ranges refused", "", false, true, {"delta Data/x.pak reused="},
       {index, "Data/x.pak.brightfold.idx ", several}, 8 * kBlock, 0},
      {"no ranges at all", "", true, false,
       {single,
        "full Data/x.pak: el servidor respondió con el archivo entero a una petición de rangos",
        "delta Data/x.pak reused=0 "},
       {index, one_each[0]}, f.Size, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    client_dir_.Write("Data/x.pak", local);
    single_ranges_ = c.single_ranges;
    ignore_ranges_ = c.ignore_ranges;
    refuse_index_ranges_ = c.refuse_index_ranges;
    sent_ = 0;
    requests_.clear();
    events_ = Events();
    ASSERT_TRUE(Run(f));
    EXPECT_TRUE(ReadAll(client_dir_.File("Data/x.pak")) == target_);
    ASSERT_EQ(events_.lines.size(), c.lines.size()) << testing::PrintToString(events_.lines);
    for (size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_TRUE(events_.lines[i].starts_with(c.lines[i])) << events_.lines[i];
    }
    EXPECT_EQ(requests_, c.requests);
    EXPECT_LE(events_.transfer.transferred, c.max_transferred);
    // What the server wrote beyond what the client read: the part of a whole
    // answer left unread, far below the file.
    const int64_t unread = sent_.load() - events_.transfer.index - events_.transfer.transferred;
    EXPECT_LE(unread, c.max_unread) << sent_.load() << " bytes sent";
  }
}

// One range per request costs a round trip each: they go over the run's
// connections that no other file uses meanwhile, never more than
// download_connections at once, and a host is told once per run, however
// many files and connections find it.
TEST_F(DeltaRunTest, SingleRangesGoOverTheRunsFreeConnections) {
  target_ = Noise(4 << 20, 15);
  std::string local = target_;
  // Sixteen changes far apart: sixteen requests.
  for (size_t k = 0; k < 16; ++k) local[k * 256 * 1024 + 1000] ^= 1;
  const PatchFile x = Publish(target_);
  const PatchFile y = Publish(target_, nullptr, "y.pak");
  single_ranges_ = "*";
  single_range_delay_ = std::chrono::milliseconds(40);
  const struct {
    const char* name;
    std::vector<PatchFile> files;
    int64_t connections;
    int min_in_flight, max_in_flight;
  } cases[] = {
      {"one connection", {x}, 1, 1, 1},
      {"four connections, one file", {x}, 4, 2, 4},
      {"four connections, two files", {x, y}, 4, 2, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const PatchFile& f : c.files) client_dir_.Write(f.Path, local);
    most_in_flight_ = 0;
    events_ = Events();
    ASSERT_TRUE(Run(c.files, c.connections));
    for (const PatchFile& f : c.files) EXPECT_TRUE(ReadAll(client_dir_.File(f.Path)) == target_);
    EXPECT_EQ(std::count_if(events_.lines.begin(), events_.lines.end(),
                            [](const std::string& l) { return l.starts_with("single ranges "); }),
              1)
        << testing::PrintToString(events_.lines);
    EXPECT_GE(most_in_flight_.load(), c.min_in_flight);
    EXPECT_LE(most_in_flight_.load(), c.max_in_flight);
    EXPECT_LE(events_.transfer.transferred, 16 * 2 * kBlock);
  }

  // A stop asked for while the run waits for a range on a lent connection
  // ends the run, what arrived in order kept; the next run ends the file.
  client_dir_.Write(x.Path, local);
  events_ = Events();
  slow_range_ = "bytes=786432-787455";  // the fourth change's block, lent
  events_.stop = [this] { return stop_asked_.load(); };
  auto stopped = Run({x}, 4);
  ASSERT_FALSE(stopped);
  EXPECT_TRUE(IsDownloadStopped(stopped.error())) << stopped.error().message();
  EXPECT_TRUE(os::Exists(client_dir_.File("Data/x.pak.brightfold.tmp")));
  slow_range_.clear();
  events_ = Events();
  ASSERT_TRUE(Run({x}, 4));
  EXPECT_TRUE(ReadAll(client_dir_.File(x.Path)) == target_);
}

}  // namespace
}  // namespace common
