// The private key file's mode on POSIX systems.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "support/subprocess.h"
#include "support/temp_dir.h"

namespace {

TEST(SignatureCommandsTest, PrivateKeyFileIsForItsOwnerOnly) {
  testing_support::TempDir dir;
  const std::string key_file = dir.File("operator.key");
  ASSERT_EQ(testing_support::RunTool({"key", "generate", "--out", key_file}).exit_code, 0);
  struct stat st {};
  ASSERT_EQ(::stat(key_file.c_str(), &st), 0);
  // Only the permission bits are compared: read and write for the owner (0600), and nothing for
  // group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
