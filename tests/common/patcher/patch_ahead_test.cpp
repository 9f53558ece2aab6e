// The patch loop fetching several files at once, against a real server on
// 127.0.0.1: what the observer is told and the folder left behind are those
// of fetching one file at a time, whatever fails; a stop keeps everything
// that arrived for the next run.

#include "common/patcher/patch_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/base/format.h"
#include "common/os/os_error.h"
#include "common/patcher/partial_download.h"
#include "common/patcher/patch_loop.h"
#include "support/file_in_use.h"
#include "support/noise.h"
#include "support/patch_entry.h"
#include "support/temp_dir.h"
#include "support/test_clock.h"
#include "support/test_server.h"

namespace common {
namespace {

using testing_support::FileInUse;
using testing_support::Noise;
using testing_support::PatchEntry;
using testing_support::ReadAll;
using testing_support::TempDir;
using testing_support::TestClock;
using testing_support::TestServer;

constexpr int kFileCount = 8;

std::string Name(int i) { return Sprintf("Data/f%d.dat", i); }

// How the server treats one file.
struct Behaviour {
  int fail_times = 0;     // answers 500 this many times first
  bool missing = false;   // answers 404
  bool damaged = false;   // sends other bytes of the same size
  int delay_ms = 0;       // before every answer
  int trickle_ms = 0;     // between pieces of 1 KiB
};

// The loop's events as text; the byte counts apart, which depend on how
// the pieces interleave, and are checked as they come instead.
class Events : public PatchLoopObserver {
 public:
  explicit Events(int64_t total) : total_(total) {}

  void FileAddress(const PatchFile& f, std::string_view) override { Add("address " + f.Path); }
  void FileProgress(size_t k, const PatchFile&, int64_t done) override {
    EXPECT_GE(done, last_) << "the count went back";
    EXPECT_LE(done, total_) << "the count passed the total";
    last_ = done;
    shown.insert(k);
  }
  void Retrying(const PatchFile& f, int attempt) override {
    Add(Sprintf("retry %d %s", attempt, f.Path));
  }
  void AttemptFailed(const PatchFile& f, int attempt, std::string_view, const Error& e) override {
    Add(Sprintf("failed %d %s: %s", attempt, f.Path, e.message()));
  }
  void FallBack(const PatchFile& f, const Error& why) override {
    Add(Sprintf("full %s: %s", f.Path, why.message()));
  }
  void FileTransfer(const PatchFile& f, const PatchTransfer& t) override {
    Add(PatchTransferLine(f, t));
  }
  void FileApplied(size_t k, const PatchFile& f, int64_t done) override {
    EXPECT_TRUE(shown.count(k)) << f.Path << " was put in place without its number shown";
    EXPECT_GE(done, last_);
    last_ = done;
    Add(Sprintf("applied %d %s", k, f.Path));
  }
  bool StopRequested() override { return stop && stop(); }

  std::vector<std::string> lines;
  std::set<size_t> shown;
  std::function<bool()> stop;
  int64_t last() const { return last_; }

 private:
  void Add(std::string line) { lines.push_back(std::move(line)); }
  int64_t total_;
  int64_t last_ = 0;
};

class PatchAheadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The first file is the largest, the next three the smallest.
    for (int i = 0; i < kFileCount; ++i) {
      std::string content = Noise(3000 + 7000 * ((i + kFileCount - 1) % kFileCount), 40 + i);
      needed_.push_back(
          PatchEntry(Name(i), content));
      files_[Name(i)] = std::move(content);
    }
    server_.server().Get("/files/(.*)", [this](const httplib::Request& req,
                                               httplib::Response& res) { Serve(req, res); });
    server_.Start();
  }
  ~PatchAheadTest() override { closing_ = true; }

  void Serve(const httplib::Request& req, httplib::Response& res) {
    const std::string path = req.matches[1].str();
    Behaviour b;
    std::string content;
    {
      std::lock_guard lock(mu_);
      ++requests_[path];
      if (!req.get_header_value("Range").empty()) ranged_.insert(path);
      b = behaviour_[path];
      if (b.fail_times > 0) --behaviour_[path].fail_times;
      content = files_[path];
    }
    if (b.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(b.delay_ms));
    if (b.missing || b.fail_times > 0) {
      res.status = b.missing ? 404 : 500;
      return;
    }
    if (b.damaged) content = Noise(content.size(), 999);
    auto body = std::make_shared<std::string>(std::move(content));
    const int trickle = b.trickle_ms;
    res.set_content_provider(
        body->size(), "application/octet-stream",
        [this, body, trickle](size_t offset, size_t length, httplib::DataSink& sink) {
          if (trickle == 0) return sink.write(body->data() + offset, length);
          if (closing_) return false;
          std::this_thread::sleep_for(std::chrono::milliseconds(trickle));
          return sink.write(body->data() + offset, std::min<size_t>(length, 1024));
        });
  }

  PatchLoopInput Input(const TempDir& dir, int64_t connections) {
    PatchLoopInput input{"http://cms.test/api", server_.URL("/files/"), dir.path(), needed_};
    input.connections = connections;
    input.new_client = [] { return http::NewClient(std::chrono::seconds(30)); };
    return input;
  }

  Status Run(const TempDir& dir, int64_t connections, Events& events) {
    auto client = http::NewClient(std::chrono::seconds(30));
    return RunPatchLoop(*client, clock_, Input(dir, connections), events);
  }

  int64_t Total() const { return *PatchBytesTotal(needed_); }

  int Requests(int i) {
    std::lock_guard lock(mu_);
    return requests_[Name(i)];
  }

  TestServer server_;
  std::atomic<bool> closing_{false};
  std::mutex mu_;
  std::map<std::string, std::string> files_;
  std::map<std::string, Behaviour> behaviour_;
  std::map<std::string, int> requests_;
  std::set<std::string> ranged_;
  std::vector<PatchFile> needed_;
  TestClock clock_;
};

// Every name under root, relative, sorted.
std::vector<std::string> Listing(const std::string& root) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    out.push_back(std::filesystem::relative(e.path(), root).generic_string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Each case runs one file at a time and with four connections, from the
// same start: the events, the result and the names in the folder must be
// the same, and the files after the failing one must have been fetched
// ahead meanwhile.
TEST_F(PatchAheadTest, FailuresLeaveWhatOneAtATimeLeaves) {
  const std::string f2_url = server_.URL("/files/") + Name(2) + "?mv=" +
                             needed_[2].SHA256.substr(0, 16);
  struct Case {
    const char* name;
    std::map<int, Behaviour> behaviour;
    std::string error;  // empty: the run succeeds
    // A kept download file of this file from an earlier run (-1: none).
    int kept_before = -1;
  };
  const Case cases[] = {
      {"every file arrives", {}, ""},
      {"the third fails twice, then arrives", {{2, {.fail_times = 2, .delay_ms = 150}}}, ""},
      {"the third is missing while the rest arrive",
       {{2, {.missing = true, .delay_ms = 150}}},
       "Falló la descarga de Data/f2.dat\nURL: " + f2_url + ": HTTP 404 en " + f2_url},
      {"the third arrives damaged",
       {{2, {.damaged = true, .delay_ms = 150}}},
       "Falló la descarga de Data/f2.dat\nURL: " + f2_url + ": SHA-256 inválido"},
      {"a file after the failing one fails too",
       {{2, {.missing = true, .delay_ms = 150}}, {5, {.missing = true}}},
       "Falló la descarga de Data/f2.dat\nURL: " + f2_url + ": HTTP 404 en " + f2_url},
      {"an earlier run kept half of a file after the failing one",
       {{2, {.missing = true, .delay_ms = 150}}},
       "Falló la descarga de Data/f2.dat\nURL: " + f2_url + ": HTTP 404 en " + f2_url, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    struct Outcome {
      std::vector<std::string> lines;
      std::string error;
      std::vector<std::string> listing;
    };
    std::map<int64_t, Outcome> outcomes;
    for (int64_t connections : {1, 4}) {
      {
        std::lock_guard lock(mu_);
        requests_.clear();
        behaviour_.clear();
        for (const auto& [i, b] : c.behaviour) behaviour_[Name(i)] = b;
      }
      TempDir dir;
      if (c.kept_before >= 0) {
        const PatchFile& f = needed_[c.kept_before];
        const std::string target = dir.File(f.Path);
        dir.Write(f.Path + ".brightfold.tmp", files_[f.Path].substr(0, f.Size / 2));
        dir.Write(f.Path + ".brightfold.part", EncodePartialRecord({f.Size, f.SHA256, ""}));
      }
      Events events(Total());
      auto st = Run(dir, connections, events);
      outcomes[connections] = {events.lines, st ? "" : st.error().message(), Listing(dir.path())};
      EXPECT_EQ(outcomes[connections].error, c.error) << connections << " connections";
      if (!c.error.empty() && connections > 1) {
        // Up to a second failure, after which nothing more is started.
        int last = kFileCount - 1;
        for (const auto& [i, b] : c.behaviour) {
          if (i > 2 && b.missing) last = std::min(last, i);
        }
        for (int i = 3; i <= last; ++i) {
          EXPECT_GT(Requests(i), 0) << Name(i) << " not fetched ahead";
        }
      }
      if (c.error.empty()) {
        EXPECT_EQ(events.last(), Total());
        for (const PatchFile& f : needed_) EXPECT_EQ(ReadAll(dir.File(f.Path)), files_[f.Path]);
      }
    }
    EXPECT_EQ(outcomes[4].lines, outcomes[1].lines);
    EXPECT_EQ(outcomes[4].listing, outcomes[1].listing);
  }
}

// A stop while the first file is still arriving: nothing is put in place,
// what arrived stays with its record (the files ahead that arrived whole
// too), and the next run fetches only what is missing.
TEST_F(PatchAheadTest, StopWithDownloadsInFlightKeepsWhatArrived) {
  {
    std::lock_guard lock(mu_);
    for (int i : {0, 4, 5, 6, 7}) behaviour_[Name(i)] = {.trickle_ms = 100};
  }
  TempDir dir;
  auto whole_ahead = [&] {
    for (int i = 1; i <= 3; ++i) {
      const std::string tmp = dir.File(needed_[i].Path + ".brightfold.tmp");
      std::error_code ec;
      // Written out only once the last byte is in: the file then ends whole.
      if (std::filesystem::file_size(tmp, ec) != static_cast<uintmax_t>(needed_[i].Size)) {
        return false;
      }
    }
    return true;
  };
  Events stopped(Total());
  const auto started = std::chrono::steady_clock::now();
  bool stop = false;
  // Once the first file has some pieces on the way as well.
  stopped.stop = [&] {
    return stop = stop || (std::chrono::steady_clock::now() - started >
                               std::chrono::milliseconds(500) &&
                           whole_ahead());
  };
  auto st = Run(dir, 4, stopped);
  ASSERT_FALSE(st);
  EXPECT_TRUE(IsDownloadStopped(st.error())) << st.error().message();
  // The first file alone takes five seconds to arrive, the others ahead
  // more than two: the stop did not wait for them.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  for (const PatchFile& f : needed_) {
    EXPECT_FALSE(std::filesystem::exists(dir.File(f.Path))) << f.Path;
  }
  for (int i : {0, 1, 2, 3}) {
    EXPECT_TRUE(std::filesystem::exists(dir.File(needed_[i].Path + ".brightfold.tmp"))) << i;
    EXPECT_TRUE(std::filesystem::exists(dir.File(needed_[i].Path + ".brightfold.part"))) << i;
  }

  {
    std::lock_guard lock(mu_);
    behaviour_.clear();
    requests_.clear();
  }
  Events resumed(Total());
  auto again = Run(dir, 4, resumed);
  ASSERT_TRUE(again) << again.error().message();
  for (const PatchFile& f : needed_) EXPECT_EQ(ReadAll(dir.File(f.Path)), files_[f.Path]);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(Requests(i), 0) << Name(i) << " fetched again";
    const std::string line =
        Sprintf("resumed %s kept=%d transferred=0", needed_[i].Path, needed_[i].Size);
    EXPECT_NE(std::find(resumed.lines.begin(), resumed.lines.end(), line), resumed.lines.end())
        << line;
  }
  std::lock_guard lock(mu_);
  EXPECT_TRUE(ranged_.count(Name(0))) << "the first file started over";
  EXPECT_EQ(Listing(dir.path()).size(), needed_.size());
}

// A game holds the third file open while the run swaps it in: the run stops
// there with a message that names the file and says why, the old file
// stays, and the verified download stays with its record, so the next run,
// once the file is free, swaps it in without fetching it again. One file at
// a time and fetching ahead alike.
TEST_F(PatchAheadTest, AFileInUseKeepsItsVerifiedDownloadForTheNextRun) {
  const PatchFile& held = needed_[2];
  for (int64_t connections : {1, 4}) {
    SCOPED_TRACE(Sprintf("%d connections", connections));
    {
      std::lock_guard lock(mu_);
      requests_.clear();
    }
    TempDir dir;
    const std::string target = dir.Write(held.Path, "the old textures");
    FileInUse in_use(target);
    if (!in_use.ok()) GTEST_SKIP() << "this system lets no test hold a file in use";

    Events first(Total());
    auto st = Run(dir, connections, first);
    ASSERT_FALSE(st);
    EXPECT_TRUE(st.error().message().starts_with(
        "No se pudo reemplazar Data/f2.dat: el archivo está en uso por otro programa "
        "(¿el juego sigue abierto?). La descarga se conservó."))
        << st.error().message();
    EXPECT_TRUE(IsPatchFileInUse(st.error()));
    ASSERT_NE(st.error().cause(), nullptr);
    EXPECT_TRUE(os::IsInUse(*st.error().cause())) << "the system's error is kept";
    EXPECT_EQ(ReadAll(dir.File(Name(1))), files_[Name(1)]);
    EXPECT_EQ(ReadAll(target), "the old textures");
    EXPECT_TRUE(ReadAll(target + ".brightfold.tmp") == files_[held.Path]) << "the download is gone";
    auto record = DecodePartialRecord(ReadAll(target + ".brightfold.part"));
    ASSERT_TRUE(record) << record.error().message();
    EXPECT_TRUE(PartialBelongsTo(*record, held, held.Size));
    EXPECT_FALSE(std::filesystem::exists(target + ".brightfold.bak"));

    in_use.Release();
    Events next(Total());
    auto again = Run(dir, connections, next);
    ASSERT_TRUE(again) << again.error().message();
    EXPECT_TRUE(ReadAll(target) == files_[held.Path]);
    EXPECT_EQ(Requests(2), 1) << "the kept download was fetched again";
    const std::string line = Sprintf("resumed %s kept=%d transferred=0", held.Path, held.Size);
    EXPECT_NE(std::find(next.lines.begin(), next.lines.end(), line), next.lines.end()) << line;
    EXPECT_EQ(Listing(dir.path()).size(), needed_.size());
  }
}

}  // namespace
}  // namespace common
