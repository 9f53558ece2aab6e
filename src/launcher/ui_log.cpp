/*
 * Derives the UI log's path beside the executable on every call, and appends each message to it as
 * one line.
 */
#include "launcher/ui_log.h"

#include "common/config/config.h"
#include "common/config/log_line.h"
#include "common/os/path.h"

namespace launcher {

std::string uiLogPath() {
  return common::os::JoinPath(common::ExecutableDir(), common::kUILogFileName);
}

void writeUILog(std::string_view message) { common::AppendLogLine(uiLogPath(), message); }

}  // namespace launcher
