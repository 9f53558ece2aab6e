#pragma once
// Real HTTP clients that refuse, before any connection, every address whose
// host is not on the loopback range. A launcher under test whose
// configuration falls back to the built-in placeholder host must never reach
// outside this machine, even when the test fails.

#include "launcher/state/launcher_context.h"

namespace testing_support {

// A factory like common::http::NewClient whose clients answer an address
// outside 127.0.0.0/8, localhost and [::1] with the error
// "GET <url>: not a loopback address (test)".
launcher::ClientFactory LoopbackOnlyClients();

}  // namespace testing_support
