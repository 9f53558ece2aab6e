/*
 * Tests for the log writer. FormatLogTimestamp renders a local time as an RFC 3339 stamp.
 * FormatLogLine joins that stamp, one space, the escaped and length-capped message, and CR LF.
 * AppendLogLine stamps a line with the current time and appends it, creating the file when needed
 * and failing silently. With a size limit, AppendLogLine moves a full log aside to a ".1" file.
 * Messages and SizeOf read the results back, and the last test checks that the launcher's UI log
 * lands in the layout's folder.
 */
#include "common/config/log_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "common/config/config.h"
#include "common/config/install_layout.h"
#include "common/os/file.h"
#include "common/os/file_info.h"
#include "launcher/state/ui_log.h"
#include "support/move_aside_block.h"
#include "support/temp_dir.h"

namespace common {
namespace {

using testing_support::MoveAsideBlock;
using testing_support::ReadAll;
using testing_support::TempDir;

TEST(LogLineTest, TimestampIsRfc3339WithOffsetOrZ) {
  struct Case {
    os::LocalTime t;
    const char* want;
  };
  // The last LocalTime field is the offset in minutes, worked into the zone: 60 gives +01:00, 0
  // gives Z, -210 gives -03:30 and 345 gives +05:45.
  const Case cases[] = {
      {{2025, 3, 1, 18, 4, 5, 60}, "2025-03-01T18:04:05+01:00"},
      {{2025, 12, 31, 23, 59, 59, 0}, "2025-12-31T23:59:59Z"},
      {{2024, 1, 2, 3, 4, 5, -210}, "2024-01-02T03:04:05-03:30"},
      {{2024, 7, 9, 0, 0, 0, 345}, "2024-07-09T00:00:00+05:45"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatLogTimestamp(c.t), c.want);
}

TEST(LogLineTest, LineIsStampSpaceMessageOnOneLineCrLf) {
  os::LocalTime t{2025, 3, 1, 18, 4, 5, 60};
  const std::string stamp = "2025-03-01T18:04:05+01:00 ";
  // One byte under the limit, so "\n" becoming the two-byte "\\n" would cross it. The expected
  // line shows the cut falls before the whole escape, and the count is the message's own length:
  // 4095 + 1 = 4096.
  const std::string fill(kLogMessageLimit - 1, 'v');
  // Newlines and CR LF are escaped, so a message can never start a second stamped line of its own,
  // as the forged case tries.
  const std::pair<std::string, std::string> cases[] = {
      {"PATCH start", "PATCH start"},
      {"", ""},
      {"ERROR: ruta C:\\Juegos\\Datos ñ", "ERROR: ruta C:\\Juegos\\Datos ñ"},
      {"ERROR: a\nb ñ", "ERROR: a\\nb ñ"},
      {"PATCH OK version=1\r\n2025-03-01T18:04:05Z PATCH OK version=forged",
       "PATCH OK version=1\\r\\n2025-03-01T18:04:05Z PATCH OK version=forged"},
      {std::string(kLogMessageLimit, 'v'), std::string(kLogMessageLimit, 'v')},
      // Cut at the limit, never inside an escape, with the original length.
      {std::string(kLogMessageLimit + 1, 'v'),
       std::string(kLogMessageLimit, 'v') + "… (4097 bytes)"},
      {fill + "\n", fill + "… (4096 bytes)"},
  };
  for (const auto& [message, want] : cases) {
    // Only the first 80 bytes are shown on failure, since some messages run to the limit.
    EXPECT_EQ(FormatLogLine(t, message), stamp + want + "\r\n") << message.substr(0, 80);
  }
}

// The stamp of a line written now: "YYYY-MM-DDTHH:MM:SS" then Z or +hh:mm.
void ExpectStampedLine(std::string_view line, std::string_view message) {
  // 21 is the 19 characters of "YYYY-MM-DDTHH:MM:SS" plus at least "Z" and the space.
  ASSERT_GE(line.size(), 21u);
  EXPECT_EQ(line[4], '-');
  EXPECT_EQ(line[10], 'T');
  size_t space = line.find(' ');
  ASSERT_NE(space, std::string_view::npos);
  // The zone runs from index 19 up to the first space. It is either "Z" or six characters such as
  // "+01:00", with the colon at index 3.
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
  // The content splits at the first CR LF. The rest must be exactly one more line, so a third line
  // or a missing ending fails the message check.
  size_t end1 = content.find("\r\n");
  ASSERT_NE(end1, std::string::npos);
  ExpectStampedLine(std::string_view(content).substr(0, end1), "first");
  std::string_view rest = std::string_view(content).substr(end1 + 2);
  ASSERT_TRUE(rest.ends_with("\r\n"));
  ExpectStampedLine(rest.substr(0, rest.size() - 2), "segundo ñ");
}

TEST(LogLineTest, FailuresAreSilent) {
  TempDir dir;
  // The folder does not exist. The call must neither report anything nor create the folder.
  AppendLogLine(dir.File("missing-folder/x.log"), "lost");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(dir.File("missing-folder"))));
}

TEST(LogLineTest, ConcurrentWritersProduceWholeLines) {
  TempDir dir;
  std::string path = dir.File("log");
  // Four writers of 200 lines each. Every line must hold exactly one writer's whole message, and
  // all 800 must be there, so no line may be interleaved, merged or lost.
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
    // The message starts after the first space, which ends the stamp.
    std::string_view msg = line.substr(line.find(' ') + 1);
    ASSERT_TRUE(msg.starts_with("writer ")) << line;
    char id = msg[7];
    EXPECT_EQ(msg, "writer " + std::string(1, id) + " " + std::string(100, char('a' + (id - '0'))));
    ++count;
    pos = end + 2;
  }
  EXPECT_EQ(count, static_cast<size_t>(kThreads * kLines));
}

// The messages of a log file's lines in order; none for a missing file.
std::vector<std::string> Messages(const std::string& path) {
  std::vector<std::string> out;
  auto content = os::ReadFile(path);
  if (!content) return out;
  size_t pos = 0;
  while (pos < content->size()) {
    size_t end = content->find("\r\n", pos);
    if (end == std::string::npos) {
      // Bytes with no closing CR LF mean a line was cut off. This is reported, and reading stops
      // there.
      ADD_FAILURE() << "torn line at the end of " << path;
      break;
    }
    std::string_view line = std::string_view(*content).substr(pos, end - pos);
    out.emplace_back(line.substr(line.find(' ') + 1));
    pos = end + 2;
  }
  return out;
}

int64_t SizeOf(const std::string& path) {
  auto info = os::Stat(path);
  // Gives -1 for a missing file, so every size check against a limit fails.
  return info ? info->size : -1;
}

TEST(LogRotationTest, KeepsTheNewestLinesAcrossTwoFiles) {
  TempDir dir;
  const std::string log = dir.File("BrightfoldLauncher_ui.log"), old = log + ".1";
  constexpr uint64_t kLimit = 1000;
  std::vector<std::string> written;
  // Each line is about 90 to 96 bytes: a 21 to 26 byte stamp and space, a 67 or 68 byte message,
  // and CR LF. Forty of them against a 1000-byte limit force several moves aside.
  for (int i = 0; i < 40; ++i) {
    written.push_back("line " + std::to_string(i) + " " + std::string(60, 'x'));
    AppendLogLine(log, written.back(), kLimit);
  }
  // The log is moved only once it has reached the limit, so ".1" holds at least the limit and at
  // most one line beyond it.
  EXPECT_GE(SizeOf(old), static_cast<int64_t>(kLimit));
  EXPECT_LT(SizeOf(old), static_cast<int64_t>(kLimit) + 120) << "one line past the limit at most";
  EXPECT_LT(SizeOf(log), static_cast<int64_t>(kLimit));
  std::vector<std::string> kept = Messages(old);
  for (const std::string& m : Messages(log)) kept.push_back(m);
  ASSERT_GE(kept.size(), 10u);
  EXPECT_LT(kept.size(), written.size()) << "the oldest lines go";
  // Comparing from the ends checks that the kept lines are a suffix of the written ones, ending
  // with the newest.
  EXPECT_TRUE(std::equal(kept.rbegin(), kept.rend(), written.rbegin()))
      << "the older file then the log: the newest lines in order, up to the last one";
}

TEST(LogRotationTest, AppendsWhileTheLogCannotBeMovedAndMovesItLater) {
  TempDir dir;
  const std::string log = dir.File("BrightfoldLauncher_ui.log"), old = log + ".1";
  constexpr uint64_t kLimit = 100;
  // The 100-byte limit is crossed by the first few lines. While the move is blocked, every line is
  // still appended and none is lost.
  AppendLogLine(log, "first line of the log", kLimit);
  {
    // On Windows another program holds the log without sharing it for
    // deletion; on Linux a folder stands at the older file's name.
    MoveAsideBlock block(log, old);
    ASSERT_TRUE(block.ok());
    for (int i = 0; i < 5; ++i) AppendLogLine(log, "blocked " + std::to_string(i), kLimit);
    EXPECT_EQ(Messages(log).size(), 6u) << "every line kept, past the limit";
  }
  // remove_all also clears the folder that blocks the name on Linux.
  std::filesystem::remove_all(std::filesystem::u8path(old));
  // This append goes into the log first, and only then is the whole file moved. So ".1" gets all
  // seven lines, and the log does not exist until the next append.
  AppendLogLine(log, "moved with this one", kLimit);
  std::vector<std::string> older = Messages(old);
  ASSERT_EQ(older.size(), 7u);
  EXPECT_EQ(older.front(), "first line of the log");
  EXPECT_EQ(older.back(), "moved with this one");
  EXPECT_FALSE(os::Exists(log));
  AppendLogLine(log, "newest", kLimit);
  EXPECT_EQ(Messages(log), std::vector<std::string>{"newest"});
}

TEST(LogRotationTest, ConcurrentWritersRotateWithoutTornLines) {
  TempDir dir;
  const std::string log = dir.File("BrightfoldLauncher_ui.log"), old = log + ".1";
  // The limit is small enough that the threads' 1200 lines of about 110 bytes each rotate the file
  // many times while the threads race.
  constexpr uint64_t kLimit = 8192;
  const int kThreads = 4, kLines = 300;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i) {
        AppendLogLine(log, "writer " + std::to_string(t) + " " + std::string(80, char('a' + t)),
                      kLimit);
      }
    });
  }
  for (auto& th : threads) th.join();
  for (const std::string& path : {old, log}) {
    // A few lines past the limit at most: each writer moves the file aside
    // right after its own line.
    EXPECT_LT(SizeOf(path), static_cast<int64_t>(kLimit) + kThreads * 120) << path;
    for (const std::string& m : Messages(path)) {
      ASSERT_TRUE(m.starts_with("writer ")) << m;
      const int id = m[7] - '0';
      EXPECT_EQ(m, "writer " + std::to_string(id) + " " + std::string(80, char('a' + id)));
    }
  }
  // A non-empty ".1" shows that rotation actually happened during the race.
  EXPECT_FALSE(Messages(old).empty());
}

TEST(UILogTest, WritesIntoTheLayoutsLog) {
  TempDir dir;
  // The layout is built from an executable path inside the temporary folder, so writeUILog must
  // write the "_ui.log" file beside it.
  InstallLayout layout = LayoutForExecutable(dir.File("BrightfoldLauncher.exe"));
  launcher::writeUILog(layout, "OK: started");
  std::string text = ReadAll(dir.File("BrightfoldLauncher_ui.log"));
  EXPECT_TRUE(text.ends_with(" OK: started\r\n")) << text;
}

}  // namespace
}  // namespace common
