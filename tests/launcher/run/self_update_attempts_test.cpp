#include "launcher/run/self_update_attempts.h"

#include <gtest/gtest.h>

#include <string>

#include "common/os/file.h"
#include "support/temp_dir.h"

namespace launcher {
namespace {

using testing_support::TempDir;

// The record's one form, read back as written; anything else is no record
// (the guard then lets one more attempt through).
TEST(SelfUpdateAttemptTest, WrittenFormReadsBackAndOtherFormsAreNoRecord) {
  TempDir dir;
  const std::string path = dir.File("BrightfoldSelfUpdate.json");
  const SelfUpdateAttempt attempt{"1.4.0", std::string(64, 'a'), "2026-12-01"};
  ASSERT_TRUE(saveSelfUpdateAttempt(path, attempt));
  EXPECT_EQ(common::os::ReadFile(path).value(),
            R"({"version":"1.4.0","sha256":")" + attempt.sha256 + R"(","day":"2026-12-01"})" "\n");
  EXPECT_EQ(loadSelfUpdateAttempt(path), attempt);

  for (const char* text : {"", "{\"version\":", "[1]", "{\"day\":7}"}) {
    SCOPED_TRACE(text);
    dir.Write("BrightfoldSelfUpdate.json", text);
    EXPECT_EQ(loadSelfUpdateAttempt(path), SelfUpdateAttempt{});
  }
  EXPECT_EQ(loadSelfUpdateAttempt(dir.File("missing.json")), SelfUpdateAttempt{});
}

}  // namespace
}  // namespace launcher
