#include "common/config/log_line.h"

#include <cstdio>
#include <cstdlib>

#include "common/base/format.h"
#include "common/base/text.h"
#include "common/os/file.h"
#include "common/os/file_info.h"

namespace common {

std::string FormatLogTimestamp(const os::LocalTime& t) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  std::string out = buf;
  if (t.offset_minutes == 0) {
    out += 'Z';
  } else {
    int off = std::abs(t.offset_minutes);
    std::snprintf(buf, sizeof buf, "%c%02d:%02d", t.offset_minutes < 0 ? '-' : '+', off / 60,
                  off % 60);
    out += buf;
  }
  return out;
}

std::string FormatLogLine(const os::LocalTime& t, std::string_view message) {
  std::string line = FormatLogTimestamp(t);
  line += ' ';
  size_t used = 0;
  line += EscapeControls(message, kLogMessageLimit, &used);
  if (used < message.size()) line += Sprintf("… (%d bytes)", message.size());
  line += "\r\n";
  return line;
}

namespace {

// Moves the log aside, unless the file at path is no longer past the limit:
// then another process (the self-update helper, a second launcher) has just
// moved it and started a new one, which must not replace the older lines.
void RotateLog(std::string_view path, uint64_t rotate_bytes) {
  auto info = os::Stat(path);
  if (!info || static_cast<uint64_t>(info->size) < rotate_bytes) return;
  (void)os::Rename(path, std::string(path) + ".1");
}

}  // namespace

void AppendLogLine(std::string_view path, std::string_view message, uint64_t rotate_bytes) {
  uint64_t size = 0;
  {
    auto file = os::File::OpenAppend(path);
    if (!file) return;
    if (!file->Write(FormatLogLine(os::NowLocal(), message))) return;
    auto written = file->Size();
    if (!written) return;
    size = *written;
  }  // closed first: Windows renames no file that this process holds open
  if (size >= rotate_bytes) RotateLog(path, rotate_bytes);
}

}  // namespace common
