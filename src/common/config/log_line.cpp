#include "common/config/log_line.h"

#include <cstdio>
#include <cstdlib>

#include "common/os/file.h"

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
  line += message;
  line += "\r\n";
  return line;
}

void AppendLogLine(std::string_view path, std::string_view message) {
  auto file = os::File::OpenAppend(path);
  if (!file) return;
  (void)file->Write(FormatLogLine(os::NowLocal(), message));
}

}  // namespace common
