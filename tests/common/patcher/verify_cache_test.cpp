// The start-up check with the digest cache, on real files: what it may skip
// reading and what it must still catch.

#include "common/patcher/verify_cache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/os/file.h"
#include "common/os/file_info.h"
#include "common/patcher/verify.h"
#include "support/file_times.h"
#include "support/patch_entry.h"
#include "support/temp_dir.h"

namespace common {
namespace {

using namespace std::chrono_literals;
using testing_support::PatchEntry;
using testing_support::SetModifiedTime;
using testing_support::TempDir;

// Long enough for the test's files to lie clearly before the cache's
// writing on any file system clock, so that only the cases meant to be
// racy are.
constexpr auto kSettle = 60ms;
constexpr auto kTestMargin = 20ms;

// Writes content into Data/a.pak of dir with the modification time it had:
// in place when through is that file, else by writing through and renaming
// it over the old one (a new file identity).
void RewriteKeepingTime(TempDir& dir, const std::string& through, const std::string& content) {
  const std::string target = dir.File("Data/a.pak");
  auto before = os::StampOf(target);
  ASSERT_TRUE(before);
  dir.Write(through, content);
  ASSERT_TRUE(SetModifiedTime(dir.File(through), before->modified));
  if (dir.File(through) != target) {
    ASSERT_TRUE(os::Rename(dir.File(through), target));
  }
  auto after = os::StampOf(target);
  ASSERT_TRUE(after);
  ASSERT_EQ(after->modified, before->modified) << "the time was not put back";
}

class VerifyCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    manifest_ = {1, "1", "", {PatchEntry("Data/a.pak", "alpha-1"), PatchEntry("b.dat", "bravo")}};
    client_.Write("Data/a.pak", "alpha-1");
    client_.Write("b.dat", "bravo");
    cache_file_ = state_.File("BrightfoldVerifyCache.json");
  }

  // One check of root with the cache file as the launcher makes it; the
  // paths found needed.
  std::vector<std::string> Check(VerifyCache& cache, const std::string& root) {
    auto needed = PatchFilesNeeded(root, nullptr, manifest_, 0, &cache);
    EXPECT_TRUE(needed) << needed.error().message();
    std::vector<std::string> paths;
    if (needed) {
      for (const PatchFile& f : *needed) paths.push_back(f.Path);
    }
    return paths;
  }

  // A first check that learns every file, written well after the files.
  void Learn(const std::string& root) {
    std::this_thread::sleep_for(kSettle);
    VerifyCache first(root);
    EXPECT_TRUE(Check(first, root).empty());
    EXPECT_EQ(first.recorded(), 2);
    ASSERT_TRUE(first.Save(cache_file_));
  }

  PatchManifest manifest_;
  TempDir client_;
  TempDir state_;
  std::string cache_file_;
};

// An unchanged client is judged without reading a file; every change that
// could leave the size alone is still caught, the modification time put
// back included (the change time moved).
TEST_F(VerifyCacheTest, TrustsOnlyStampsThatDidNotMove) {
  struct Case {
    const char* name;
    std::function<void(TempDir&)> change;
    std::vector<std::string> needed;
    int64_t trusted;
  };
  const Case cases[] = {
      {"unchanged", [](TempDir&) {}, {}, 2},
      {"same size, modification time put back",
       [](TempDir& dir) { RewriteKeepingTime(dir, "Data/a.pak", "alpha-2"); }, {"Data/a.pak"}, 1},
      {"replaced by another file with the old times",
       [](TempDir& dir) { RewriteKeepingTime(dir, "new.pak", "alpha-3"); }, {"Data/a.pak"}, 1},
      {"another size", [](TempDir& dir) { dir.Write("b.dat", "bravo!"); }, {"b.dat"}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir client;
    client.Write("Data/a.pak", "alpha-1");
    client.Write("b.dat", "bravo");
    Learn(client.path());
    c.change(client);
    VerifyCache warm = VerifyCache::Load(cache_file_, client.path(), kTestMargin);
    EXPECT_EQ(Check(warm, client.path()), c.needed);
    EXPECT_EQ(warm.trusted(), c.trusted);
  }
}

// Files whose times lie within the margin of the cache's writing could have
// changed within the file system's time resolution: they are read again.
TEST_F(VerifyCacheTest, RacyEntriesAreReadAgain) {
  VerifyCache first(client_.path());
  EXPECT_TRUE(Check(first, client_.path()).empty());
  ASSERT_TRUE(first.Save(cache_file_));
  VerifyCache warm = VerifyCache::Load(cache_file_, client_.path());
  EXPECT_TRUE(Check(warm, client_.path()).empty());
  EXPECT_EQ(warm.trusted(), 0);
  EXPECT_EQ(warm.recorded(), 2);
}

// A cache that is damaged, of another form or of another folder counts for
// nothing; the check reads every file and the rewritten cache serves the
// next start.
TEST_F(VerifyCacheTest, DamagedOrForeignCacheIsIgnoredAndRewritten) {
  struct Case {
    const char* name;
    std::function<void(const std::string& cache_file)> spoil;
  };
  const Case cases[] = {
      {"not JSON", [](const std::string& f) { ASSERT_TRUE(os::WriteFileAtomic(f, "{\"kind\": ")); }},
      {"an entry of another form",
       [](const std::string& f) {
         std::string text = *os::ReadFile(f);
         text.replace(text.find("[\""), 2, "[7,\"");
         ASSERT_TRUE(os::WriteFileAtomic(f, text));
       }},
      {"another kind of document",
       [](const std::string& f) {
         std::string text = *os::ReadFile(f);
         text.replace(text.find("brightfold-verify-cache"), 5, "other");
         ASSERT_TRUE(os::WriteFileAtomic(f, text));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Learn(client_.path());
    c.spoil(cache_file_);
    std::this_thread::sleep_for(kSettle);
    VerifyCache warm = VerifyCache::Load(cache_file_, client_.path(), kTestMargin);
    EXPECT_TRUE(Check(warm, client_.path()).empty());
    EXPECT_EQ(warm.trusted(), 0);
    ASSERT_TRUE(warm.Save(cache_file_));
    std::this_thread::sleep_for(kSettle);
    VerifyCache next = VerifyCache::Load(cache_file_, client_.path(), kTestMargin);
    EXPECT_TRUE(Check(next, client_.path()).empty());
    EXPECT_EQ(next.trusted(), 2);
  }

  // The same files in another folder: the cache names the folder it was
  // written for.
  TempDir other;
  other.Write("Data/a.pak", "alpha-1");
  other.Write("b.dat", "bravo");
  Learn(client_.path());
  VerifyCache foreign = VerifyCache::Load(cache_file_, other.path(), kTestMargin);
  EXPECT_TRUE(Check(foreign, other.path()).empty());
  EXPECT_EQ(foreign.trusted(), 0);
}

}  // namespace
}  // namespace common
