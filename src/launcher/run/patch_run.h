#pragma once
// The patch run: one pass that brings the launcher and the game client up to
// what the CMS publishes and sets the launch gate. The startup task runs it
// without boxes; each click on ACTUALIZAR runs it interactively, ending with
// a box that tells the outcome. Only one run proceeds at a time.

#include <string_view>

#include "common/base/error.h"
#include "launcher/state/launcher_context.h"

namespace launcher {

// Runs on the calling task until the run ends (an interactive run ends
// after its final box is closed). A run started while another is active
// returns at once without any effect.
void runPatchUpdate(LauncherContext& ctx, bool interactive);

// Ends a run that failed while fetching or applying files: the gate blocked,
// "PATCH ERROR: " with the full message in the log, the state "Actualización
// incompleta", and (interactive) the box with the resume hint. error may be
// null: the context alone is the full message.
void patchFailure(LauncherContext& ctx, bool interactive, std::string_view context,
                  const common::Error* error);

// The time-out of every exchange of a run's one HTTP client.
inline constexpr std::chrono::seconds kPatchRunExchangeLimit{1800};

}  // namespace launcher
