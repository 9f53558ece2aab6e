#pragma once
// The line form of the launcher's log file, shared by the running launcher
// (writeUILog) and the self-update helper: an RFC 3339 local time stamp with
// seconds and zone offset, a space, the message unchanged, CR LF.

#include <string>
#include <string_view>

#include "common/os/local_time.h"

namespace common {

inline constexpr std::string_view kUILogFileName = "BrightfoldLauncher_ui.log";

// "2025-03-01T18:04:05+01:00"; "Z" for a zero offset.
std::string FormatLogTimestamp(const os::LocalTime& t);

// The stamp, a space, the message and CR LF.
std::string FormatLogLine(const os::LocalTime& t, std::string_view message);

// Appends one line stamped with the current local time to the file at path
// (created with mode 0644 if missing) in a single write. Every failure is
// silent: logging never disturbs the caller.
void AppendLogLine(std::string_view path, std::string_view message);

}  // namespace common
