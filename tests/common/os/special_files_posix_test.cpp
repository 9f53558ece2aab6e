// FIFOs, devices and links where a regular file is written or read: the
// atomic write leaves them in place, the regular-file read refuses them
// without waiting on them.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/os/file.h"
#include "common/os/file_info.h"
#include "support/temp_dir.h"

namespace common::os {
namespace {

using testing_support::TempDir;

// fn(path) on its own thread, so that a call that waits for ever fails the
// test instead of hanging it (the thread is then left behind).
// nullopt while it still waits.
template <typename T>
std::optional<T> Within(T (*fn)(std::string_view), const std::string& path) {
  auto promise = std::make_shared<std::promise<T>>();
  auto result = promise->get_future();
  std::thread([promise, fn, path] { promise->set_value(fn(path)); }).detach();
  if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return std::nullopt;
  return result.get();
}

Status Write(std::string_view path) { return WriteFileAtomic(path, "new"); }

// What is at path itself, links not followed.
EntryInfo::Kind KindAt(const std::string& path) {
  auto entry = StatEntry(path);
  return entry ? entry->kind : EntryInfo::Kind::kOther;
}

TEST(SpecialFilesPosixTest, AtomicWriteLeavesFifosAndLinksInPlace) {
  TempDir dir;
  std::string target = dir.Write("target.txt", "target");
  const struct {
    const char* name;
    int (*make)(const std::string& path, const std::string& target);
    EntryInfo::Kind kind;
  } cases[] = {
      {"frame.fifo", [](const std::string& p, const std::string&) { return ::mkfifo(p.c_str(), 0644); },
       EntryInfo::Kind::kOther},
      {"frame-link-to-a-file.png",
       [](const std::string& p, const std::string& t) { return ::symlink(t.c_str(), p.c_str()); },
       EntryInfo::Kind::kLink},
      // What "preview --out /dev/null" meets, without risking the machine's
      // /dev/null when the test runs as root.
      {"frame-link-to-dev-null.png",
       [](const std::string& p, const std::string&) { return ::symlink("/dev/null", p.c_str()); },
       EntryInfo::Kind::kLink},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.File(c.name);
    ASSERT_EQ(c.make(path, target), 0);
    auto st = Within(&Write, path);
    ASSERT_TRUE(st.has_value()) << "still waiting";
    ASSERT_FALSE(*st);
    EXPECT_EQ(st->error().message(), "no se puede escribir " + path + ": no es un archivo normal");
    EXPECT_EQ(KindAt(path), c.kind);
  }
  EXPECT_EQ(ReadFile(target).value_or(""), "target");
  for (const DirEntry& e : ListDir(dir.path()).value_or(std::vector<DirEntry>{})) {
    EXPECT_FALSE(e.name.ends_with(".brightfold.tmp")) << e.name;
  }
}

TEST(SpecialFilesPosixTest, RegularReadRefusesFifosAndDevicesAtOnce) {
  TempDir dir;
  std::string target = dir.Write("target.txt", "target");
  std::string fifo = dir.File("BrightfoldLauncher.json");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  for (const std::string& path : {fifo, std::string("/dev/null")}) {
    auto read = Within(&ReadRegularFile, path);
    ASSERT_TRUE(read.has_value()) << "still waiting on " << path;
    ASSERT_FALSE(read->has_value()) << path;
    EXPECT_EQ(read->error().message(), "no se puede leer " + path + ": no es un archivo normal");
  }
  // A link to a regular file is read through.
  std::string link = dir.File("LauncherOption.if");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  EXPECT_EQ(ReadRegularFile(link).value_or(""), "target");
}

}  // namespace
}  // namespace common::os
