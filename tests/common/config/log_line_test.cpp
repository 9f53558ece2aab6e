#include "common/config/log_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "common/config/config.h"
#include "common/config/install_layout.h"
#include "launcher/state/ui_log.h"
#include "support/temp_dir.h"

namespace common {
namespace {

using testing_support::ReadAll;
using testing_support::TempDir;

TEST(LogLineTest, TimestampIsRfc3339WithOffsetOrZ) {
  struct Case {
    os::LocalTime t;
    const char* want;
  };
  const Case cases[] = {
      {{2025, 3, 1, 18, 4, 5, 60}, "2025-03-01T18:04:05+01:00"},
      {{2025, 12, 31, 23, 59, 59, 0}, "2025-12-31T23:59:59Z"},
      {{2024, 1, 2, 3, 4, 5, -210}, "2024-01-02T03:04:05-03:30"},
      {{2024, 7, 9, 0, 0, 0, 345}, "2024-07-09T00:00:00+05:45"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatLogTimestamp(c.t), c.want);
}

TEST(LogLineTest, LineIsStampSpaceMessageCrLfWithMessageUnchanged) {
  os::LocalTime t{2025, 3, 1, 18, 4, 5, 60};
  EXPECT_EQ(FormatLogLine(t, "PATCH start"), "2025-03-01T18:04:05+01:00 PATCH start\r\n");
  EXPECT_EQ(FormatLogLine(t, ""), "2025-03-01T18:04:05+01:00 \r\n");
  EXPECT_EQ(FormatLogLine(t, "ERROR: a\nb ñ"), "2025-03-01T18:04:05+01:00 ERROR: a\nb ñ\r\n");
}

// The stamp of a line written now: "YYYY-MM-DDTHH:MM:SS" then Z or +hh:mm.
void ExpectStampedLine(std::string_view line, std::string_view message) {
  ASSERT_GE(line.size(), 21u);
  EXPECT_EQ(line[4], '-');
  EXPECT_EQ(line[10], 'T');
  size_t space = line.find(' ');
  ASSERT_NE(space, std::string_view::npos);
  std::string_view zone = line.substr(19, space - 19);
  EXPECT_TRUE(zone == "Z" || (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':'))
      << zone;
  EXPECT_EQ(line.substr(space + 1), message);
}

TEST(LogLineTest, AppendsCreatingTheFileFirst) {
  TempDir dir;
  std::string path = dir.File("BrightfoldLauncher_ui.log");
  AppendLogLine(path, "first");
  AppendLogLine(path, "segundo ñ");
  std::string content = ReadAll(path);
  size_t end1 = content.find("\r\n");
  ASSERT_NE(end1, std::string::npos);
  ExpectStampedLine(std::string_view(content).substr(0, end1), "first");
  std::string_view rest = std::string_view(content).substr(end1 + 2);
  ASSERT_TRUE(rest.ends_with("\r\n"));
  ExpectStampedLine(rest.substr(0, rest.size() - 2), "segundo ñ");
}

TEST(LogLineTest, FailuresAreSilent) {
  TempDir dir;
  AppendLogLine(dir.File("missing-folder/x.log"), "lost");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(dir.File("missing-folder"))));
}

TEST(LogLineTest, ConcurrentWritersProduceWholeLines) {
  TempDir dir;
  std::string path = dir.File("log");
  const int kThreads = 4, kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::string msg = "writer " + std::to_string(t) + " " + std::string(100, char('a' + t));
      for (int i = 0; i < kLines; ++i) AppendLogLine(path, msg);
    });
  }
  for (auto& th : threads) th.join();
  std::string content = ReadAll(path);
  size_t count = 0, pos = 0;
  while (pos < content.size()) {
    size_t end = content.find("\r\n", pos);
    ASSERT_NE(end, std::string::npos);
    std::string_view line = std::string_view(content).substr(pos, end - pos);
    std::string_view msg = line.substr(line.find(' ') + 1);
    ASSERT_TRUE(msg.starts_with("writer ")) << line;
    char id = msg[7];
    EXPECT_EQ(msg, "writer " + std::string(1, id) + " " + std::string(100, char('a' + (id - '0'))));
    ++count;
    pos = end + 2;
  }
  EXPECT_EQ(count, static_cast<size_t>(kThreads * kLines));
}

TEST(UILogTest, WritesIntoTheLayoutsLog) {
  TempDir dir;
  InstallLayout layout = LayoutForExecutable(dir.File("BrightfoldLauncher.exe"));
  launcher::writeUILog(layout, "OK: started");
  std::string text = ReadAll(dir.File("BrightfoldLauncher_ui.log"));
  EXPECT_TRUE(text.ends_with(" OK: started\r\n")) << text;
}

}  // namespace
}  // namespace common
