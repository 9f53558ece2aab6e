#pragma once
// A configuration as an operator is shown it: every key the launcher reads,
// with the value it uses.

#include "common/base/json.h"
#include "common/config/config.h"

namespace tool {

// ConfigToJson with the keys it leaves out at their defaults (so that the
// files it writes stay as they were) filled in, in the README's order.
common::json::Value ConfigWithEveryKey(const common::Config& config);

}  // namespace tool
