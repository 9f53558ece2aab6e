/*
 * Checks the streaming SHA-256 against known digests, including input fed in uneven pieces, and
 * checks that FileSHA256 over a written file matches Sha256Hex over the same bytes, and that a
 * missing file is reported as not found.
 */
#include "common/base/sha256.h"
#include "common/os/file_sha256.h"

#include <gtest/gtest.h>

namespace common {
namespace {

TEST(Sha256Test, KnownDigests) {
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Fed in pieces that straddle the 64-byte block boundary.
  Sha256 h;
  std::string million(1000000, 'a');
  // 1287 pieces of 777 bytes cover 999999 bytes, and the last substr yields the one remaining
  // byte. Because 777 is not a multiple of 64, piece starts fall at varying offsets within a
  // block.
  for (size_t i = 0; i < million.size(); i += 777) h.Update(std::string_view(million).substr(i, 777));
  EXPECT_EQ(h.FinishHex(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

}  // namespace
}  // namespace common

#include "support/temp_dir.h"

namespace common {
namespace {

TEST(FileSHA256Test, HashesContentAndReportsMissingFiles) {
  testing_support::TempDir dir;
  // 3 MiB plus 17, so the length is not a multiple of the 64-byte block.
  std::string big(3 * 1024 * 1024 + 17, 'x');
  EXPECT_EQ(*FileSHA256(dir.Write("big.bin", big)), Sha256Hex(big));
  EXPECT_EQ(*FileSHA256(dir.Write("empty", "")), Sha256Hex(""));
  auto missing = FileSHA256(dir.File("nope"));
  ASSERT_FALSE(missing);
  // A missing file is an error with IsNotFound, not a digest.
  EXPECT_TRUE(missing.error().IsNotFound());
}

}  // namespace
}  // namespace common
