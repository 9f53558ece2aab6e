// brightfold-tool preview --out where no regular file is. Run as root,
// "--out /dev/null" once replaced the device with a PNG; a FIFO and a folder
// stand in for it here, so a failure cannot break the machine.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "common/os/file_info.h"
#include "support/stand_in_cms.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"

namespace {

using testing_support::RunTool;
using testing_support::TempDir;

TEST(PreviewCommandPosixTest, OutIsRefusedWhereNoRegularFileIs) {
  TempDir dir;
  const std::string payload = testing_support::SourcePath("demo/site/payload.json");
  const std::string fifo = dir.File("frame-fifo.png");
  const std::string folder = dir.File("frame-folder.png");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  ASSERT_TRUE(common::os::MakeDirs(folder));
  for (const std::string& out : {fifo, folder}) {
    auto r = RunTool({"preview", "--payload", payload, "--out", out});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find("no se puede escribir " + out + ": no es un archivo normal"),
              std::string::npos)
        << r.err;
    auto entry = common::os::StatEntry(out);
    ASSERT_TRUE(entry) << out;
    EXPECT_NE(entry->kind, common::os::EntryInfo::Kind::kFile) << out;
  }
  // A plain file there is replaced by the frame.
  const std::string file = dir.Write("frame.png", "old");
  auto r = RunTool({"preview", "--payload", payload, "--out", file});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(testing_support::ReadAll(file).substr(1, 3), "PNG");
}

}  // namespace
