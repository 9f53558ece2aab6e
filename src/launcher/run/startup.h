#pragma once
// The startup task: the first patch run (not interactive), then the access
// refresh on a task of its own, then the payload refresh on this task. So
// neither refresh loop runs before the first patch run has ended.

#include "launcher/state/launcher_context.h"

namespace launcher {

// Runs the startup task on the calling thread until quitting.
void startupTask(LauncherContext& ctx);

// Starts startupTask on a detached task; called once the window exists.
void startStartupTask(LauncherContext& ctx);

}  // namespace launcher
