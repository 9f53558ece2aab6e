/*
 * Checks that CopyFileExact reproduces a program exactly, even over a longer existing file, and
 * that a missing source fails as not found without creating the destination.
 */
#include "common/os/copy_file.h"

#include <gtest/gtest.h>

#include <string>

#include "common/os/file.h"
#include "common/os/process.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace {

using testing_support::ExecutableFileName;
using testing_support::ReadAll;
using testing_support::SiblingProgram;
using testing_support::TempDir;
using testing_support::WaitUntil;

TEST(CopyFileExactTest, CopiesEveryByteIntoARunnableProgram) {
  TempDir dir;
  std::string program = ReadAll(SiblingProgram("brightfold_test_child"));
  ASSERT_NE(program, "<missing>");
  // The nine explicitly sized tail bytes hold a NUL, CR LF and 0xff, which a text-mode or
  // NUL-terminated copy would lose or change.
  std::string source = dir.Write("source", program + std::string("\0\r\n\xff tail", 9));
  std::string copy = dir.File(ExecutableFileName("BrightfoldUpdater_1_2"));
  // The destination already holds longer content, so the exact match below shows the copy
  // truncates it.
  dir.Write(ExecutableFileName("BrightfoldUpdater_1_2"), "older and longer content " + program);

  ASSERT_TRUE(common::os::CopyFileExact(source, copy));
  EXPECT_EQ(ReadAll(copy), ReadAll(source));
  common::os::ProcessStart start;
  start.program = copy;
  start.args = {"record", dir.File("ran.json")};
  ASSERT_TRUE(common::os::StartProcess(start));
  EXPECT_TRUE(WaitUntil([&] { return common::os::Exists(dir.File("ran.json")); }));

  auto missing = common::os::CopyFileExact(dir.File("missing"), dir.File("other"));
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().IsNotFound());
  EXPECT_FALSE(common::os::Exists(dir.File("other")));
}

}  // namespace
