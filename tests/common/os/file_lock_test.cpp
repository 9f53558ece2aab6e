#include "common/os/file_lock.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace common::os {
namespace {

using testing_support::TempDir;

// A second holder (another open of the file, as another process has) is
// refused while the first lives, and takes it once the first is gone.
TEST(FileLockTest, OneHolderAtATime) {
  TempDir dir;
  const std::string path = dir.File("x.lock");
  auto first = FileLock::TryAcquire(path);
  ASSERT_TRUE(first) << first.error().message();
  ASSERT_TRUE(first->has_value());
  auto second = FileLock::TryAcquire(path);
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_FALSE(second->has_value());

  FileLock moved = std::move(**first);
  first->reset();  // the moved-from object releases nothing
  EXPECT_FALSE(FileLock::TryAcquire(path)->has_value());
  {
    FileLock gone = std::move(moved);
  }
  auto third = FileLock::TryAcquire(path);
  ASSERT_TRUE(third);
  EXPECT_TRUE(third->has_value());
}

TEST(FileLockTest, FolderThatDoesNotExistIsAnError) {
  TempDir dir;
  auto lock = FileLock::TryAcquire(dir.File("missing/x.lock"));
  ASSERT_FALSE(lock);
  EXPECT_NE(lock.error().message().find("x.lock"), std::string::npos) << lock.error().message();
}

}  // namespace
}  // namespace common::os
