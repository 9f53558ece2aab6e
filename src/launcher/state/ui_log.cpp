/*
 * Forwards each diagnostic message unchanged to the shared log-line appender.
 */
#include "launcher/state/ui_log.h"

#include "common/config/log_line.h"

namespace launcher {

void writeUILog(const common::InstallLayout& layout, std::string_view message) {
  common::AppendLogLine(layout.UILog, message);
}

}  // namespace launcher
