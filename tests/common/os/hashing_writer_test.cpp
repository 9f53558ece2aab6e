// The download writer: the file and its digest agree with what was given,
// whatever the pieces, the buffer and the restarts, also while the digest
// runs on its own thread.

#include "common/os/hashing_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/base/sha256.h"
#include "common/os/file.h"
#include "support/temp_dir.h"

namespace common::os {
namespace {

// Bytes that show a lost, repeated or reordered piece.
std::string Pattern(size_t n, size_t seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed * 7 + i / 997) % 251);
  return s;
}

TEST(HashingWriterTest, FileAndDigestAreWhatWasGiven) {
  struct Case {
    const char* name;
    size_t buffer;
    std::vector<size_t> pieces;
  };
  const Case cases[] = {
      {"unbuffered", 0, {1, 4096, 70000}},
      {"smaller than one buffer", 4096, {10, 100}},
      {"exactly one buffer", 4096, {4096}},
      {"many buffers, pieces across their ends", 4096, {1, 5000, 4095, 4097, 30000, 3, 65536}},
      {"more than the ring holds at once", 1024, {200000}},
  };
  testing_support::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File("out.bin");
    int64_t reported = 0;
    HashingWriter w(path, c.buffer, [&reported](int64_t n) { reported += n; });
    ASSERT_TRUE(w.Open());
    std::string all;
    for (size_t i = 0; i < c.pieces.size(); ++i) {
      std::string piece = Pattern(c.pieces[i], i);
      all += piece;
      ASSERT_TRUE(w.Add(piece));
    }
    ASSERT_TRUE(w.Finish(/*sync=*/false));
    EXPECT_EQ(w.bytes(), static_cast<int64_t>(all.size()));
    EXPECT_EQ(reported, static_cast<int64_t>(all.size()));
    EXPECT_EQ(w.DigestHex(), Sha256Hex(all));
    EXPECT_EQ(ReadFile(path).value_or(""), all);
  }
}

// A restart in the middle of a long file, and a continuation that reads the
// kept bytes back, give the digest of the file's final bytes alone.
TEST(HashingWriterTest, RestartAndReopenStartTheDigestAgain) {
  testing_support::TempDir dir;
  const std::string path = dir.File("out.bin");
  const std::string first = Pattern(50000, 1);
  const std::string second = Pattern(30000, 2);
  const std::string third = Pattern(20000, 3);

  HashingWriter w(path, 4096, nullptr);
  ASSERT_TRUE(w.Open());
  ASSERT_TRUE(w.Add(first));
  ASSERT_TRUE(w.Restart());
  ASSERT_TRUE(w.Add(second));
  ASSERT_TRUE(w.Finish(false));
  ASSERT_TRUE(w.Reopen(10000, /*rehash=*/true));
  ASSERT_TRUE(w.Add(third));
  ASSERT_TRUE(w.Finish(false));
  const std::string want = second.substr(0, 10000) + third;
  EXPECT_EQ(w.DigestHex(), Sha256Hex(want));
  EXPECT_EQ(ReadFile(path).value_or(""), want);
}

}  // namespace
}  // namespace common::os
