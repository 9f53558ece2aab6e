// Links and special files inside the client folder: the verification reads
// only regular files and never reaches through a link.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "common/base/sha256.h"
#include "common/patcher/verify.h"
#include "support/temp_dir.h"

namespace common {
namespace {

using testing_support::TempDir;

// PatchFilesNeeded on its own thread, so that a read that never ends fails
// the test instead of hanging it (the thread is then left behind).
Result<std::vector<PatchFile>> NeededWithin(const std::string& root, const PatchManifest& m) {
  auto promise = std::make_shared<std::promise<Result<std::vector<PatchFile>>>>();
  auto result = promise->get_future();
  std::thread([promise, root, m] { promise->set_value(PatchFilesNeeded(root, nullptr, m)); })
      .detach();
  if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    return Fail(Error("the verification did not end"));
  }
  return result.get();
}

TEST(PatchFilesNeededPosixTest, RefusesLinksAndSpecialFiles) {
  TempDir dir;
  const std::string client = dir.File("client");
  dir.Write("outside/kept.txt", "outside the client");
  dir.Write("client/Real/x.dat", "x");
  ASSERT_EQ(::symlink("../outside", dir.File("client/Data").c_str()), 0);
  ASSERT_EQ(::symlink("Real", dir.File("client/Alias").c_str()), 0);
  ASSERT_EQ(::symlink("Real/x.dat", dir.File("client/linked.dat").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/zero", dir.File("client/zero.dat").c_str()), 0);
  ASSERT_EQ(::mkfifo(dir.File("client/pipe.dat").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("/dev", dir.File("client/Dev").c_str()), 0);

  const struct {
    const char* path;
    int64_t size;
    const char* error;
  } cases[] = {
      {"Data/evil.dll", 1, "ruta a través de un enlace no permitida: Data/evil.dll"},
      {"Data/kept.txt", 18, "ruta a través de un enlace no permitida: Data/kept.txt"},
      {"Alias/x.dat", 1, "ruta a través de un enlace no permitida: Alias/x.dat"},
      {"linked.dat", 1, "ruta a través de un enlace no permitida: linked.dat"},
      {"zero.dat", 0, "ruta a través de un enlace no permitida: zero.dat"},
      {"Dev/zero", 0, "ruta a través de un enlace no permitida: Dev/zero"},
      {"pipe.dat", 0, "archivo especial no permitido: pipe.dat"},
  };
  for (const auto& c : cases) {
    PatchManifest m{1, "1", "", {{"Real/x.dat", 1, Sha256Hex("x")}, {c.path, c.size, Sha256Hex("")}}};
    auto needed = NeededWithin(client, m);
    ASSERT_FALSE(needed) << c.path;
    EXPECT_EQ(needed.error().message(), c.error);
  }
  // A regular file and a real folder are examined as before.
  PatchManifest ok{1, "1", "", {{"Real/x.dat", 1, Sha256Hex("y")}, {"Real/new.dat", 1, Sha256Hex("")}}};
  auto needed = NeededWithin(client, ok);
  ASSERT_TRUE(needed) << needed.error().message();
  EXPECT_EQ(needed->size(), 2u);
}

}  // namespace
}  // namespace common
