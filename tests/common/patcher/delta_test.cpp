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
  void FileTransfer(const PatchFile& f, const PatchTransfer& t) override {
    transfer = t;
    lines.push_back(PatchTransferLine(f, t));
  }
  void FileProgress(size_t, const PatchFile&, int64_t done) override {
    EXPECT_GE(done, last_done) << "progress went back";
    last_done = done;
  }
  std::vector<std::string> lines;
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
      if (ignore_ranges_) {
        const_cast<httplib::Request&>(req).ranges.clear();
        res.status = 200;
      }
      auto body = std::make_shared<std::string>(std::move(content));
      res.set_content_provider(body->size(), "application/octet-stream",
                               [this, body](size_t offset, size_t length, httplib::DataSink& sink) {
                                 sent_ += static_cast<int64_t>(length);
                                 return sink.write(body->data() + offset, length);
                               });
    });
    server_.Start();
  }

  // Publishes content as Data/x.pak with the index of index_source (the
  // content itself unless a test makes it lie).
  PatchFile Publish(const std::string& content, const std::string* index_source = nullptr) {
    PatchFile f{"Data/x.pak", static_cast<int64_t>(content.size()), Sha256Hex(content)};
    auto index =
        BuildBlockIndex(site_.Write("x.pak", index_source ? *index_source : content), kBlock);
    EXPECT_TRUE(index) << index.error().message();
    // Labelled as content's, whatever its blocks say.
    index->file_size = f.Size;
    Sha256 h;
    h.Update(content);
    index->file_sha256 = h.Finish();
    std::string encoded = EncodeBlockIndex(*index);
    f.BlockIndex = PatchBlockIndexRef{static_cast<int64_t>(encoded.size()), Sha256Hex(encoded)};
    std::lock_guard lock(mu_);
    files_["Data/x.pak"] = content;
    files_["Data/x.pak.brightfold.idx"] = std::move(encoded);
    return f;
  }

  Status Run(const PatchFile& f) {
    PatchLoopInput input{"http://cms.test/api", server_.URL("/files/"), client_dir_.path(), {f}};
    return RunPatchLoop(*client_, clock_, input, events_);
  }

  std::string target_;
  TempDir site_, client_dir_;
  TestServer server_;
  std::mutex mu_;
  std::map<std::string, std::string> files_;
  std::vector<std::string> requests_;
  std::atomic<int64_t> sent_{0};
  bool ignore_ranges_ = false;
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
    ASSERT_FALSE(events_.lines.empty());
    EXPECT_TRUE(events_.lines[0].starts_with("full Data/x.pak: " + c.why)) << events_.lines[0];
    EXPECT_EQ(std::count_if(events_.lines.begin(), events_.lines.end(),
                            [](const std::string& l) { return l.starts_with("full "); }),
              1);
    EXPECT_EQ(events_.last_done, f.Size);
  }
}

}  // namespace
}  // namespace common
