#pragma once
// The startup task: the report of a configuration refused at start, the
// first patch run (not interactive), then the access refresh on a task of its
// own, then the payload refresh on this task. So neither refresh loop runs
// before the first patch run has ended.

#include "common/config/config.h"
#include "launcher/state/launcher_context.h"

namespace launcher {

// When loaded carries an error (a source was refused and the launcher runs
// on what came next), logs "CONFIG ERROR: <error>; using <what>" and shows a
// warning box naming what the launcher uses instead. The box keeps the
// calling task until it is closed. Nothing otherwise.
void reportConfigError(LauncherContext& ctx, const common::LoadedConfig& loaded);

// Runs the startup task on the calling thread until quitting; atStart is the
// configuration as loaded before the window opened.
void startupTask(LauncherContext& ctx, const common::LoadedConfig& atStart);

// Starts startupTask on a detached task; called once the window exists.
void startStartupTask(LauncherContext& ctx, common::LoadedConfig atStart);

}  // namespace launcher
