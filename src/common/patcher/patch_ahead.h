#pragma once
// The patch loop with downloads ahead: up to input.connections files are
// fetched at once, each on its own connection, while the files are still
// put in place one by one in manifest order. The latency of each request
// is then paid connections at a time instead of once per file.

#include "common/base/error.h"
#include "common/net/http.h"
#include "common/os/clock.h"
#include "common/patcher/patch_connections.h"
#include "common/patcher/patch_loop.h"

namespace common {

// How many files past the one being put in place may be fetched or held
// finished, per connection: enough that one slow file does not leave the
// other connections idle at once, few enough that the download files on
// disk stay a handful.
inline constexpr size_t kFilesAheadPerConnection = 2;

// RunPatchLoop for input.connections > 1 (and input.new_client set). The
// fetching threads use client and input.connections - 1 clients from
// input.new_client. Everything the observer is told comes on the calling
// thread, in the order and with the messages of the sequential loop, each
// file's events when the loop reaches that file; FileProgress counts every
// byte received, of the files ahead too, never going back. When file k
// fails for good, no file after it is put in place and every download file
// this run made ahead of it is removed (those an earlier run kept stay for
// the next). A file that arrived whole keeps its record until it is put in
// place, so a stop request, or a kill, leaves it for the next run to take
// over, as it leaves what arrived of the files in flight.
// Each fetching thread holds one of connections' connections while it
// fetches a file (PatchConnections::Hold), so that what a file's
// single-range requests borrow is never in use by another file.
Status RunPatchLoopAhead(http::Client& client, os::Clock& clock, const PatchLoopInput& input,
                         PatchConnections& connections, PatchLoopObserver& observer);

}  // namespace common
