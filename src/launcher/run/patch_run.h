#pragma once
// The patch run: one pass that brings the launcher and the game client up to
// what the CMS publishes and sets the launch gate. The startup task and the
// payload refresh run it without boxes; each click on ACTUALIZAR runs it
// interactively, ending with a box that tells the outcome. Only one run
// proceeds at a time.

#include <chrono>

#include "launcher/state/launcher_context.h"

namespace launcher {

// Runs on the calling task until the run ends; an interactive run then
// shows its final box and returns once it is closed. The run has ended
// before the box opens (gate and state final, patchRunning 0, the client
// folder's lock released), so a box left open holds back no background run
// and no other launcher. A run started while another is active returns at
// once without any effect, except an interactive one while a
// non-interactive one is active: it waits for that one and then runs (a
// click then is not lost; further clicks while it waits add nothing).
// ACTUALIZAR sets the gate pending from its start; a background run keeps it
// as it is until it knows files must be fetched, so one that finds nothing
// to do never closes it. In a realm that signs, a run opens the gate only
// while the signed documents last accepted are unexpired (signed_play.h).
// A run that ends with the client matching the manifest it fetched keeps
// that document beside the launcher (installed_manifest.h). When the run
// cannot have the server's manifest, a client that still matches the kept
// one stays playable: with the CMS unreachable and offline play allowed
// (allow_launch_when_api_offline), and when a signed manifest is refused as
// older than the one last accepted (a cache's copy or a replay) and the kept
// one is that last accepted document; any other client ends the run as
// before.
void runPatchUpdate(LauncherContext& ctx, bool interactive);

// The background run the payload refresh starts for an announced patch (or
// again after a file in use): runPatchUpdate(ctx, false) without the look for
// a newer launcher build, which the start-up run and ACTUALIZAR make (the
// minimum launcher version is still checked). A run that stops at a file
// another program holds (the game) keeps the file's verified download, sets
// PatchProgress::fileInUse and says so: "<the patcher's text> Se aplicará al
// cerrar el juego, sin descargarla de nuevo."
void runAnnouncedPatchUpdate(LauncherContext& ctx);

// The time-out of every exchange of a run's one HTTP client.
inline constexpr std::chrono::seconds kPatchRunExchangeLimit{1800};

}  // namespace launcher
