#pragma once
// The patch run: one pass that brings the launcher and the game client up to
// what the CMS publishes and sets the launch gate. The startup task and the
// payload refresh run it without boxes; each click on ACTUALIZAR runs it
// interactively, ending with a box that tells the outcome. Only one run
// proceeds at a time.

#include <chrono>

#include "launcher/state/launcher_context.h"

namespace launcher {

// Runs on the calling task until the run ends (an interactive run ends
// after its final box is closed). A run started while another is active
// returns at once without any effect, except an interactive one while a
// non-interactive one is active: it waits for that one and then runs (a
// click then is not lost; further clicks while it waits add nothing). The
// client folder's lock is released before the final box, so a box left open
// blocks no other launcher.
void runPatchUpdate(LauncherContext& ctx, bool interactive);

// The time-out of every exchange of a run's one HTTP client.
inline constexpr std::chrono::seconds kPatchRunExchangeLimit{1800};

}  // namespace launcher
