// What moves over the wire: brightfold-cms answering ranges (and its faults
// that break them), and brightfold-tool sync continuing a download that a
// cut or a kill stopped, and building a file from the player's old version
// with the block index published beside it.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/base/sha256.h"
#include "common/net/http.h"
#include "common/net/range_fetch.h"
#include "common/os/file.h"
#include "support/background_process.h"
#include "support/noise.h"
#include "support/stand_in_cms.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"

namespace {

using testing_support::BackgroundProcess;
using testing_support::ReadAll;
using testing_support::RunResult;
using testing_support::RunTool;
using testing_support::StandInCms;
using testing_support::TempDir;

using testing_support::Noise;

void WriteFile(const std::string& path, const std::string& content) {
  std::filesystem::create_directories(std::filesystem::u8path(path).parent_path());
  std::ofstream out(std::filesystem::u8path(path), std::ios::binary);
  out << content;
}

int64_t FileSize(const std::string& path) {
  std::error_code ec;
  auto n = std::filesystem::file_size(std::filesystem::u8path(path), ec);
  return ec ? -1 : static_cast<int64_t>(n);
}

class SyncTransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cms_.ready()) << cms_.failure();
    big_ = Noise(2 << 20, 21);
    WriteFile(cms_.site() + "/client/Data/Big.pak", big_);
  }

  struct Answer {
    int status = 0;
    std::string content_range, etag, content_type, body, error;
  };
  Answer Get(const std::string& path, std::vector<common::http::Header> headers) {
    Answer a;
    common::http::ResponseHandler h;
    h.on_head = [&a](const common::http::ResponseHead& head) {
      a.status = head.status;
      a.content_range = common::http::FindHeader(head, "Content-Range").value_or("");
      a.etag = common::http::FindHeader(head, "ETag").value_or("");
      a.content_type = common::http::FindHeader(head, "Content-Type").value_or("");
      return true;
    };
    h.on_chunk = [&a](std::string_view piece) -> common::Result<common::http::Flow> {
      a.body.append(piece);
      // More than any answer here should be: the test stops reading.
      if (a.body.size() > (8u << 20)) return common::Fail(common::Error("answer over 8 MiB"));
      return common::http::Flow::kContinue;
    };
    auto head = client_->Get({cms_.URL(path), std::move(headers)}, h);
    if (!head) a.error = head.error().message();
    return a;
  }

  RunResult Sync(const std::string& manifest) {
    return RunTool({"sync", player_.path(), "--manifest", manifest, "--files-base",
                    cms_.URL("/patch/files/")});
  }

  // A sync killed once Data/Big.pak's download file holds `kept` bytes (the
  // server goes silent after a million).
  void KillSyncWhenKept(const std::string& manifest, int64_t kept) {
    const std::string tmp = player_.File("Data/Big.pak.brightfold.tmp");
    ASSERT_TRUE(cms_.Fault("/patch/files/Data/Big.pak", "hold=1000000"));
    {
      TempDir logs;
      BackgroundProcess killed(testing_support::SiblingProgram("brightfold-tool"),
                               {"sync", player_.path(), "--manifest", manifest, "--files-base",
                                cms_.URL("/patch/files/")},
                               logs.File("sync.log"));
      ASSERT_TRUE(killed.started());
      for (int i = 0; i < 600 && FileSize(tmp) < kept; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      ASSERT_EQ(FileSize(tmp), kept) << ReadAll(logs.File("sync.log"));
    }  // killed here
    ASSERT_TRUE(cms_.ClearFaults());
  }

  StandInCms cms_;
  TempDir player_;
  std::string big_;
  std::unique_ptr<common::http::Client> client_ = common::http::NewClient(std::chrono::seconds(30));
};

TEST_F(SyncTransferTest, CmsAnswersRangesAndBreaksThemOnRequest) {
  const std::string file = "/patch/files/Data/Big.pak";
  const std::string n = std::to_string(big_.size());
  const std::string etag = Get(file, {}).etag;
  ASSERT_FALSE(etag.empty());
  ASSERT_FALSE(etag.starts_with("W/"));

  const struct {
    const char* name;
    const char* fault;
    std::vector<common::http::Header> headers;
    int status;
    std::string content_range;
    std::string body;  // "*": the whole file
  } cases[] = {
      {"one range",
       "",
       {{"Range", "bytes=100-199"}},
       206,
       "bytes 100-199/" + n,
       big_.substr(100, 100)},
      {"to the end",
       "",
       {{"Range", "bytes=2097100-"}},
       206,
       "bytes 2097100-2097151/" + n,
       big_.substr(2097100)},
      {"past the end", "", {{"Range", "bytes=" + n + "-"}}, 416, "bytes */" + n, ""},
      {"same version",
       "",
       {{"Range", "bytes=0-9"}, {"If-Range", etag}},
       206,
       "bytes 0-9/" + n,
       big_.substr(0, 10)},
      {"another version", "", {{"Range", "bytes=0-9"}, {"If-Range", "\"other\""}}, 200, "", "*"},
      {"ignore-ranges", "ignore-ranges", {{"Range", "bytes=0-9"}}, 200, "", "*"},
      {"single-range, one range",
       "single-range",
       {{"Range", "bytes=100-199"}},
       206,
       "bytes 100-199/" + n,
       big_.substr(100, 100)},
      {"single-range, two ranges", "single-range", {{"Range", "bytes=0-9,100-199"}}, 200, "", "*"},
      {"change",
       "change=5",
       {{"Range", "bytes=0-9"}},
       206,
       "bytes 0-9/" + n,
       big_.substr(0, 5) + static_cast<char>(big_[5] ^ 1) + big_.substr(6, 4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(cms_.ClearFaults());
    if (*c.fault) {
      ASSERT_TRUE(cms_.Fault(file, c.fault));
    }
    Answer a = Get(file, c.headers);
    EXPECT_EQ(a.error, "");
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.content_range, c.content_range);
    EXPECT_TRUE(a.body == (c.body == "*" ? big_ : c.body)) << a.body.size() << " bytes";
    EXPECT_EQ(a.etag != etag, std::string(c.fault) == "change=5") << a.etag;
  }

  // Several ranges: a multipart answer that the launcher's reader accepts.
  ASSERT_TRUE(cms_.ClearFaults());
  Answer several = Get(file, {{"Range", "bytes=0-9,1000-1009"}});
  EXPECT_EQ(several.status, 206);
  EXPECT_TRUE(several.content_type.starts_with("multipart/byteranges")) << several.content_type;
  std::string got;
  common::http::RangeHandler h;
  h.on_bytes = [&got](int64_t, std::string_view bytes) -> common::Status {
    got += bytes;
    return {};
  };
  const std::vector<common::http::ByteRange> ranges = {{0, 10}, {1000, 10}, {2097000, 152}};
  auto st = common::http::FetchRanges(*client_, {cms_.URL(file), {}}, ranges,
                                      static_cast<int64_t>(big_.size()), h);
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_TRUE(got == big_.substr(0, 10) + big_.substr(1000, 10) + big_.substr(2097000));

  ASSERT_TRUE(cms_.Fault(file, "cut-range=50"));
  Answer cut = Get(file, {{"Range", "bytes=0-999"}});
  EXPECT_NE(cut.error, "") << "a 206 answer cut after 50 of its 1000 bytes";
  EXPECT_LE(cut.body.size(), 50u);
}

// What a range request may cost the server is bounded before any answer is
// laid out: overlapping and touching ranges are answered as one, more ranges
// than any client asks for, or more bytes than the file holds, get the
// whole file. Documents are answered whole. Before, 2,000 ranges of the
// whole file in a request of 6 KB were answered with 8.4 GB.
TEST_F(SyncTransferTest, CmsBoundsWhatARangeRequestCosts) {
  const std::string file = "/patch/files/Data/Big.pak";
  const int64_t size = static_cast<int64_t>(big_.size());
  const std::string n = std::to_string(size);
  auto ranges = [](int count, int64_t step) {
    std::string out = "bytes=";
    for (int i = 0; i < count; ++i) {
      if (i > 0) out += ',';
      out += std::to_string(i * step) + "-" + std::to_string(i * step);
    }
    return out;
  };
  std::string whole_file_ranges = "bytes=0-";  // 600 of them, as much as a header line holds
  for (int i = 1; i < 600; ++i) whole_file_ranges += ",0-";
  const struct {
    const char* name;
    std::string range;
    int status;
    std::string content_range;
    std::string body;  // "*": the whole file; empty: not compared
  } cases[] = {
      {"overlapping", "bytes=0-99,50-149", 206, "bytes 0-149/" + n, big_.substr(0, 150)},
      {"touching, in any order", "bytes=100-199,200-299,0-99", 206, "bytes 0-299/" + n,
       big_.substr(0, 300)},
      {"a suffix inside an open range", "bytes=2097000-,-100", 206, "bytes 2097000-2097151/" + n,
       big_.substr(2097000)},
      {"64 ranges apart", ranges(64, 2), 206, "", ""},
      {"65 ranges apart", ranges(65, 2), 200, "", "*"},
      {"more bytes than the file", "bytes=0-,1-", 200, "", "*"},
      {"600 ranges of the whole file", whole_file_ranges, 200, "", "*"},
      {"none satisfiable", "bytes=" + n + "-," + n + "-" + std::to_string(size + 10), 416,
       "bytes */" + n, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Answer a = Get(file, {{"Range", c.range}});
    EXPECT_EQ(a.error, "");
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.content_range, c.content_range);
    if (!c.body.empty()) {
      EXPECT_TRUE(a.body == (c.body == "*" ? big_ : c.body)) << a.body.size() << " bytes";
    }
  }

  // Ranges apart are answered as asked, in the order asked.
  Answer apart = Get(file, {{"Range", "bytes=1000-1009,0-9"}});
  EXPECT_EQ(apart.status, 206);
  EXPECT_TRUE(apart.content_type.starts_with("multipart/byteranges")) << apart.content_type;
  size_t later = apart.body.find("Content-Range: bytes 1000-1009/" + n);
  size_t earlier = apart.body.find("Content-Range: bytes 0-9/" + n);
  EXPECT_NE(later, std::string::npos);
  EXPECT_NE(earlier, std::string::npos);
  EXPECT_LT(later, earlier);

  // A document is answered whole, whatever ranges are asked.
  const std::string manifest = Get("/patch/manifest.json", {}).body;
  ASSERT_FALSE(manifest.empty());
  for (const std::string& range : {std::string("bytes=0-9"), whole_file_ranges}) {
    Answer doc = Get("/patch/manifest.json", {{"Range", range}});
    EXPECT_EQ(doc.status, 200);
    EXPECT_EQ(doc.body, manifest);
  }
}

// A cut answer is continued by the next attempt; a run killed part-way is
// continued by the next run, which re-reads what the first one wrote.
TEST_F(SyncTransferTest, ACutOrKilledDownloadIsContinuedNotRepeated) {
  const std::string manifest = cms_.URL("/patch/manifest.json");
  const std::string tmp = player_.File("Data/Big.pak.brightfold.tmp");
  ASSERT_TRUE(cms_.Fault("/patch/files/Data/Big.pak", "truncate=1000000,times=1"));
  RunResult cut = Sync(manifest);
  ASSERT_EQ(cut.exit_code, 0) << cut.err;
  EXPECT_NE(cut.err.find("download attempt 1 failed"), std::string::npos) << cut.err;
  EXPECT_NE(cut.err.find("resumed Data/Big.pak kept=1000000 transferred=2097152"),
            std::string::npos)
      << cut.err;
  EXPECT_EQ(cms_.Counters()["/patch/files/Data/Big.pak"], 2);
  EXPECT_TRUE(ReadAll(player_.File("Data/Big.pak")) == big_);

  // The server goes silent after 1,000,000 bytes; the run is killed once
  // three buffers of 256 KiB are on disk.
  std::filesystem::remove(std::filesystem::u8path(player_.File("Data/Big.pak")));
  ASSERT_TRUE(cms_.Fault("/patch/files/Data/Big.pak", "hold=1000000"));
  {
    TempDir logs;
    BackgroundProcess killed(
        testing_support::SiblingProgram("brightfold-tool"),
        {"sync", player_.path(), "--manifest", manifest, "--files-base", cms_.URL("/patch/files/")},
        logs.File("sync.log"));
    ASSERT_TRUE(killed.started());
    for (int i = 0; i < 600 && FileSize(tmp) < 786432; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(FileSize(tmp), 786432) << ReadAll(logs.File("sync.log"));
  }  // killed here
  ASSERT_TRUE(cms_.ClearFaults());
  RunResult resumed = Sync(manifest);
  ASSERT_EQ(resumed.exit_code, 0) << resumed.err;
  EXPECT_NE(
      resumed.err.find("leftover Data/Big.pak: kept .brightfold.tmp (786432 of 2097152 bytes)"),
      std::string::npos)
      << resumed.err;
  EXPECT_NE(resumed.err.find("resumed Data/Big.pak kept=786432 transferred=1310720"),
            std::string::npos)
      << resumed.err;
  EXPECT_TRUE(ReadAll(player_.File("Data/Big.pak")) == big_);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(tmp)));
}

// The kept half of a file that the next release renames is not kept for
// ever: the run that left it had recorded where it writes, and the next one
// removes it although no entry names that file any more.
TEST_F(SyncTransferTest, AKeptDownloadOfARenamedFileGoesAtTheNextRun) {
  const std::string manifest = cms_.URL("/patch/manifest.json");
  KillSyncWhenKept(manifest, 786432);
  std::filesystem::rename(std::filesystem::u8path(cms_.site() + "/client/Data/Big.pak"),
                          std::filesystem::u8path(cms_.site() + "/client/Data/Big-2.pak"));
  RunResult next = Sync(manifest);
  ASSERT_EQ(next.exit_code, 0) << next.err;
  EXPECT_NE(next.err.find("leftover Data/Big.pak: removed .brightfold.tmp\n"
                          "leftover Data/Big.pak: removed .brightfold.part\n"),
            std::string::npos)
      << next.err;
  for (const char* gone : {"Data/Big.pak.brightfold.tmp", "Data/Big.pak.brightfold.part"}) {
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(player_.File(gone)))) << gone;
  }
  EXPECT_TRUE(ReadAll(player_.File("Data/Big-2.pak")) == big_);
}

// The operator publishes with block indexes; the player has the previous
// version of the file. Only the changed part travels, and every fault of the
// server's range answers still ends with the right file.
TEST_F(SyncTransferTest, DeltaFromThePlayersOldVersion) {
  // The old version: 64 KiB rewritten in the middle, 1 KiB the new one
  // inserted near the start missing.
  std::string old = big_.substr(0, 10000) + big_.substr(11024);
  old.replace(1 << 20, 65536, Noise(65536, 22));
  TempDir out;
  RunResult published = RunTool({"manifest", cms_.site() + "/client", "--version", "7",
                                 "--block-index", "--block-index-min", "1M"});
  ASSERT_EQ(published.exit_code, 0) << published.err;
  const std::string manifest = out.Write("manifest.json", published.out);
  ASSERT_TRUE(std::filesystem::exists(
      std::filesystem::u8path(cms_.site() + "/client/Data/Big.pak.brightfold.idx")));

  const std::string single = "single ranges " + cms_.URL("") +
                             " (Data/Big.pak): el servidor respondió con el archivo entero a "
                             "una petición de varios rangos";
  const struct {
    const char* name;
    const char* fault;  // on the file
    std::string line;   // in sync's standard error
    int64_t max_transferred;
    const char* fell_back;  // the summary's end
  } cases[] = {
      {"ranges answered", "", "delta Data/Big.pak reused=", 160 * 1024, ", 0 fell back\n"},
      {"a range answer cut", "cut-range=1000,times=1", "download attempt 1 failed", 200 * 1024,
       ", 0 fell back\n"},
      {"one range per request", "single-range", single, 160 * 1024, ", 0 fell back\n"},
      {"ranges ignored", "ignore-ranges",
       "full download Data/Big.pak: el servidor respondió con el archivo entero", 2 << 20,
       ", 1 fell back (whole-answer 1)\n"},
      {"file changed between requests", "change=1050000,times=1",
       "full download Data/Big.pak: SHA-256 inválido", (2 << 20) + 200 * 1024,
       ", 1 fell back (digest 1)\n"},
  };
  // The other files first, so that each case fetches Data/Big.pak alone.
  RunResult first = Sync(manifest);
  ASSERT_EQ(first.exit_code, 0) << first.err;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(player_.File("Data/Big.pak"), old);
    ASSERT_TRUE(cms_.ClearFaults());
    if (*c.fault) {
      ASSERT_TRUE(cms_.Fault("/patch/files/Data/Big.pak", c.fault));
    }
    RunResult r = Sync(manifest);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
    EXPECT_TRUE(ReadAll(player_.File("Data/Big.pak")) == big_);
    size_t at = r.err.find("delta Data/Big.pak ");
    ASSERT_NE(at, std::string::npos) << r.err;
    size_t t = r.err.find("transferred=", at);
    EXPECT_LE(std::stoll(r.err.substr(t + 12)), c.max_transferred) << r.err.substr(at);
    // The summary says what travelled beside the file's size, and why a
    // delta did not happen.
    EXPECT_TRUE(r.out.starts_with("sync: 6 files checked, 1 fetched, 2.0 MB, ")) << r.out;
    EXPECT_NE(r.out.find(" transferred, "), std::string::npos) << r.out;
    EXPECT_TRUE(r.out.ends_with(c.fell_back)) << r.out;
  }
}

}  // namespace
