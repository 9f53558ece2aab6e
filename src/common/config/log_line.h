#pragma once
// The line form of the launcher's log file, shared by the running launcher
// (writeUILog) and the self-update helper: an RFC 3339 local time stamp with
// seconds and zone offset, a space, the message on one line, CR LF. The file
// is moved aside when it grows past a limit, so it never grows without end.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/base/launcher_owned_files.h"
#include "common/os/local_time.h"

namespace common {

// The size past which AppendLogLine moves the log aside.
inline constexpr uint64_t kUILogRotateBytes = 5 * 1024 * 1024;
// The most bytes of a message one line shows.
inline constexpr size_t kLogMessageLimit = 4096;

// "2025-03-01T18:04:05+01:00"; "Z" for a zero offset.
std::string FormatLogTimestamp(const os::LocalTime& t);

// The stamp, a space, the message and CR LF. The message's control
// characters and bytes that are not UTF-8 are written escaped
// (EscapeControls: \r, \n, \xNN), so a text from a server can never start a
// line of its own; ordinary text is written as it is. A message of more than
// kLogMessageLimit bytes so written is cut there, followed by "… (N bytes)"
// with its original length.
std::string FormatLogLine(const os::LocalTime& t, std::string_view message);

// Appends one line stamped with the current local time to the file at path
// (created with mode 0644 if missing) in a single write. Once the file has
// reached rotate_bytes, it is renamed to path + ".1" (replacing an older one;
// BrightfoldLauncher_ui.log.1 for the UI log)
// and the next line starts a new file, so the newest lines are always kept.
// Every failure is silent: logging never disturbs the caller. A rename that
// fails (on Windows while another program holds the file without sharing it
// for deletion) leaves the lines appended to the file and is tried again
// after the next line.
void AppendLogLine(std::string_view path, std::string_view message,
                   uint64_t rotate_bytes = kUILogRotateBytes);

}  // namespace common
