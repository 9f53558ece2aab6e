#pragma once
// The two refresh loops that keep the launcher state fresh between patch
// runs: the payload every refreshSeconds (at least 15) and the access
// document every 5 seconds, both counted from the end of the previous
// attempt, both ending within a second of quitting.

#include "common/net/http.h"
#include "launcher/state/launcher_context.h"

namespace launcher {

// Fetches and publishes the payload until quitting, with one client of its own.
void refreshLoop(LauncherContext& ctx);

// One payload fetch published into the state, then a posted repaint. Skipped
// (no fetch, no repaint) while another fetch is in progress.
void fetchAndPublish(LauncherContext& ctx, common::http::Client& client);

// Fetches the access document until quitting, with one client of its own;
// each failure leaves one "ACCESS refresh warning: " line in the UI log.
void accessRefreshLoop(LauncherContext& ctx);

}  // namespace launcher
