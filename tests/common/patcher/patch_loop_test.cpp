/*
 * Drives the patch loop against a fake HTTP client and a test clock, so answers, cuts and back-off
 * sleeps are scripted and nothing goes over the network. RecordingObserver turns every observer
 * callback into a line of text, and the tests compare the whole sequence. PatchLoopTest gives each
 * test its own temp folder, fake client, clock and observer; Input aims a PatchLoopInput at fixed
 * API and file bases. The last two tests check the run totals and the byte-sum helper on their
 * own.
 */
#include "common/patcher/patch_loop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/base/format.h"
#include "common/patcher/download.h"
#include "support/fake_http_client.h"
#include "support/patch_entry.h"
#include "support/temp_dir.h"
#include "support/test_clock.h"

namespace common {
namespace {

using testing_support::FakeAnswer;
using testing_support::FakeHttpClient;
using testing_support::PatchEntry;
using testing_support::ReadAll;
using testing_support::TempDir;
using testing_support::TestClock;

constexpr const char* kAPI = "https://cms.test/api/v1/launcher";
constexpr const char* kFiles = "https://cdn.test/patch/";

// Records the loop's events as text, in order; may ask to stop once a
// given number of files is in place.
class RecordingObserver : public PatchLoopObserver {
 public:
  void FileAddress(const PatchFile& f, std::string_view) override { Add("address " + f.Path); }
  // done is the run's running byte count; with a single file, as in the first test, it equals that
  // file's own count.
  void FileProgress(size_t k, const PatchFile& f, int64_t done) override {
    Add(Sprintf("progress %d %s %d", k, f.Path, done));
  }
  void Retrying(const PatchFile& f, int attempt) override {
    Add(Sprintf("retry %d %s", attempt, f.Path));
  }
  void AttemptFailed(const PatchFile& f, int attempt, std::string_view, const Error&) override {
    Add(Sprintf("failed %d %s", attempt, f.Path));
  }
  void FallBack(const PatchFile& f, const Error& why) override {
    Add(Sprintf("full %s: %s", f.Path, why.message()));
  }
  void FileTransfer(const PatchFile& f, const PatchTransfer& t) override {
    // kept counts bytes carried over from a cut attempt, and transferred counts every body byte
    // received across all attempts.
    Add(Sprintf("transfer %s kept=%d reused=%d transferred=%d", f.Path, t.kept, t.reused,
                t.transferred));
  }
  void FileApplied(size_t k, const PatchFile& f, int64_t done) override {
    Add(Sprintf("applied %d %s %d", k, f.Path, done));
    ++applied_;
  }
  // stop_after_ of -1 never stops. With 1, the loop sees a stop once the first file is in place
  // and starts no other.
  bool StopRequested() override { return stop_after_ >= 0 && applied_ >= stop_after_; }

  std::vector<std::string> events;
  int stop_after_ = -1;

 private:
  void Add(std::string e) { events.push_back(std::move(e)); }
  int applied_ = 0;
};

class PatchLoopTest : public ::testing::Test {
 protected:
  PatchLoopInput Input(std::vector<PatchFile> needed) {
    return PatchLoopInput{kAPI, kFiles, dir_.path(), std::move(needed)};
  }
  std::string URL(const std::string& path) { return std::string(kFiles) + path; }

  TempDir dir_;
  FakeHttpClient client_;
  TestClock clock_;
  RecordingObserver observer_;
};

TEST_F(PatchLoopTest, FileThatFailsTwiceThenSucceedsReportsEveryStepInOrder) {
  const std::string body = "0123456789";
  // Answers for one URL are queued and served in order: a 500 with no body, then 5 bytes cut off
  // with an error, then the remaining 5 bytes as a 206.
  client_.Answer(URL("Data/a.dat"), FakeAnswer{500, {}, std::nullopt});
  // The cut attempt's bytes are written out when it ends, and count from
  // then on; the third attempt asks for the rest.
  client_.Answer(URL("Data/a.dat"), FakeAnswer{200, {"01234"}, "connection reset"});
  client_.Answer(URL("Data/a.dat"), FakeAnswer{206, {"56789"}, std::nullopt,
                                                {{"Content-Range", "bytes 5-9/10"}}});

  ASSERT_TRUE(RunPatchLoop(client_, clock_, Input({PatchEntry("Data/a.dat", body)}), observer_));

  // The second attempt's progress starts at 0 and the third at 5, because the cut bytes count only
  // once that attempt has ended. The result is kept=5 and transferred=5+5=10.
  const std::vector<std::string> want = {
      "address Data/a.dat",       "progress 0 Data/a.dat 0",
      "failed 1 Data/a.dat",      "retry 2 Data/a.dat",
      "progress 0 Data/a.dat 0",  "progress 0 Data/a.dat 5",
      "failed 2 Data/a.dat",      "retry 3 Data/a.dat",
      "progress 0 Data/a.dat 5",  "progress 0 Data/a.dat 10",
      "transfer Data/a.dat kept=5 reused=0 transferred=10",
      "applied 0 Data/a.dat 10",
  };
  EXPECT_EQ(observer_.events, want);
  EXPECT_EQ(client_.count(URL("Data/a.dat")), 3);
  // The first two attempts send no Range header; the third resumes at byte 5.
  EXPECT_EQ(client_.ranges(), (std::vector<std::string>{"", "", "bytes=5-"}));
  // The test clock records each back-off instead of sleeping: 750 ms before the second attempt,
  // then double that before the third.
  EXPECT_EQ(clock_.sleeps(),
            (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(750),
                                                    std::chrono::milliseconds(1500)}));
  EXPECT_EQ(ReadAll(dir_.File("Data/a.dat")), body);
  // Once the file is in place, its download file is removed.
  EXPECT_FALSE(std::filesystem::exists(dir_.File("Data/a.dat.brightfold.tmp")));
}

TEST_F(PatchLoopTest, StopBetweenFilesEndsTheLoopWithNoDownloadFileLeft) {
  client_.Answer(URL("one.dat"), FakeAnswer{200, {"one"}, std::nullopt});
  client_.Answer(URL("two.dat"), FakeAnswer{200, {"two"}, std::nullopt});
  observer_.stop_after_ = 1;

  auto st = RunPatchLoop(client_, clock_, Input({PatchEntry("one.dat", "one"), PatchEntry("two.dat", "two")}),
                         observer_);
  ASSERT_FALSE(st);
  // A stop is reported as an error carrying the fixed stop message.
  EXPECT_EQ(st.error().message(), kDownloadStoppedMessage);
  EXPECT_EQ(ReadAll(dir_.File("one.dat")), "one");
  EXPECT_FALSE(std::filesystem::exists(dir_.File("two.dat")));
  EXPECT_FALSE(std::filesystem::exists(dir_.File("two.dat.brightfold.tmp")));
  EXPECT_EQ(client_.count(URL("two.dat")), 0);
}

TEST_F(PatchLoopTest, FailuresCarryTheRunsContext) {
  // The third of five files fails every attempt: the first two are in
  // place, the rest untouched.
  std::vector<PatchFile> needed;
  for (int i = 1; i <= 5; ++i) {
    std::string name = Sprintf("f%d.dat", i);
    needed.push_back(PatchEntry(name, name));
    // f3.dat gets no queued answer, and the fake client answers it with 404 on every attempt.
    if (i != 3) client_.Answer(URL(name), FakeAnswer{200, {name}, std::nullopt});
  }
  auto st = RunPatchLoop(client_, clock_, Input(needed), observer_);
  ASSERT_FALSE(st);
  // The requested address carries ?mv= followed by the first 16 characters of the file's SHA-256,
  // and the error message quotes it twice.
  const std::string address = URL("f3.dat") + "?mv=" + needed[2].SHA256.substr(0, 16);
  EXPECT_EQ(st.error().message(),
            "Falló la descarga de f3.dat\nURL: " + address + ": HTTP 404 en " + address);
  EXPECT_EQ(ReadAll(dir_.File("f2.dat")), "f2.dat");
  // A file that failed for good leaves no download file behind.
  EXPECT_FALSE(std::filesystem::exists(dir_.File("f3.dat.brightfold.tmp")));
  EXPECT_FALSE(std::filesystem::exists(dir_.File("f4.dat")));

  struct Case {
    const char* name;
    PatchLoopInput input;
    const char* want_prefix;
  };
  // An unparsable files base (the bracket is never closed) and a path that climbs out of the
  // client folder are both refused with a message naming the file.
  const Case cases[] = {
      {"bad files base", PatchLoopInput{kAPI, "http://[::1", dir_.path(), {PatchEntry("x", "x")}},
       "URL inválida para x: "},
      {"path out of the client", PatchLoopInput{kAPI, kFiles, dir_.path(), {PatchEntry("a/../..", "x")}},
       "URL inválida para a/../..: "},
  };
  for (const auto& c : cases) {
    RecordingObserver observer;
    auto failed = RunPatchLoop(client_, clock_, c.input, observer);
    ASSERT_FALSE(failed) << c.name;
    EXPECT_TRUE(failed.error().message().starts_with(c.want_prefix))
        << c.name << ": " << failed.error().message();
  }
}

// The run's totals: every file's body bytes and index, and the files that
// fell back counted by reason in one fixed order, whatever order they came.
TEST(PatchRunTotalsTest, AddsTheBytesAndCountsTheFallBacksByReason) {
  auto transfer = [](int64_t transferred, int64_t index, PatchFallBack why) {
    PatchTransfer t;
    t.transferred = transferred;
    t.index = index;
    t.fall_back = why;
    return t;
  };
  PatchRunTotals totals;
  EXPECT_EQ(totals.Reasons(), "");
  for (const PatchTransfer& t :
       {transfer(100, 0, PatchFallBack::kNone), transfer(5000, 40, PatchFallBack::kWholeAnswer),
        transfer(7000, 0, PatchFallBack::kIndex), transfer(20, 8, PatchFallBack::kNone),
        transfer(5000, 40, PatchFallBack::kWholeAnswer)}) {
    totals.Add(t);
  }
  // Each transfer adds transferred plus index: 100 + 5040 + 7000 + 28 + 5040 = 17208.
  EXPECT_EQ(totals.transferred(), 17208);
  EXPECT_EQ(totals.fell_back(), 3);
  // Reasons are listed in a fixed order, index before whole-answer, even though the first
  // whole-answer came earlier. A kNone transfer is not counted as a fall-back.
  EXPECT_EQ(totals.Reasons(), "index 1, whole-answer 2");
}

TEST(PatchBytesTotalTest, RefusesASumBeyondSixtyFourBits) {
  // big is 2^62, so two of them sum to 2^63, one past INT64_MAX, and the total is refused instead
  // of wrapping.
  const int64_t big = INT64_MAX / 2 + 1;
  EXPECT_EQ(*PatchBytesTotal({PatchFile{"a", 5, ""}, PatchFile{"b", 7, ""}}), 12);
  EXPECT_FALSE(PatchBytesTotal({PatchFile{"a", big, ""}, PatchFile{"b", big, ""}}));
}

}  // namespace
}  // namespace common
