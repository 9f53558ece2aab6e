// brightfold-tool sync against a client folder holding a link that leads out.

#include <unistd.h>

#include <gtest/gtest.h>

#include "common/base/sha256.h"
#include "common/os/file.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace {

using testing_support::RunTool;
using testing_support::TempDir;

TEST(PatchCommandsPosixTest, SyncNeverWritesThroughALink) {
  TempDir dir;
  dir.Write("client/Game.exe", "game");
  dir.Write("outside/.keep", "");
  ASSERT_EQ(::symlink("../outside", dir.File("client/Data").c_str()), 0);
  const std::string manifest = dir.Write(
      "manifest.json", R"({"schema":1,"version":"1","files":[{"path":"Data/evil.dll","size":4,"sha256":")" +
                           common::Sha256Hex("evil") + R"("}]})");
  testing_support::TestServer server;
  server.server().Get("/files/Data/evil.dll", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("evil", "application/octet-stream");
  });
  server.Start();

  auto r = RunTool({"sync", dir.File("client"), "--manifest", manifest, "--files-base",
                    server.URL("/files/")});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "ruta a través de un enlace no permitida: Data/evil.dll\n");
  EXPECT_FALSE(common::os::Exists(dir.File("outside/evil.dll")));
}

// A name in the operator's folder (a tree received from elsewhere) with a
// terminal escape is skipped, and shown escaped: the tool never writes a
// control character it did not make.
TEST(PatchCommandsPosixTest, ManifestShowsSkippedNamesEscaped) {
  TempDir dir;
  dir.Write("client/Game.exe", "game");
  dir.Write("client/x\x1b]0;owned\x07.dat", "x");
  auto r = RunTool({"manifest", dir.File("client"), "--version", "1"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "skipped protected path: x\\x1b]0;owned\\x07.dat\n");
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
}

}  // namespace
