#pragma once
// Whether the player may start the game, and the status label above the play
// button. Both decide on copies of the shared state taken by the caller.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/base/version.h"
#include "common/cms/payload.h"
#include "common/config/config.h"

namespace launcher {

struct AccessBlock {
  bool blocked = false;
  std::string title;    // empty when not blocked
  std::string message;  // empty when not blocked

  bool operator==(const AccessBlock&) const = default;
};

// The access verdict from the payload's Access record, whether the last
// payload fetch succeeded (payloadOK) and the configuration's permission to
// play while the CMS is offline. The first rule that applies decides:
// minimum launcher version (against launcherVersion, this build's unless an
// operator's tool asks about another), emergency, maintenance, locked, CMS
// reachability.
AccessBlock operationalAccessBlock(bool payloadOK, const common::LauncherPayload& payload,
                                   const common::Config& config,
                                   std::string_view launcherVersion = common::LauncherVersion);

// What the label says of the launcher's state; the window picks the colour.
enum class StatusTone {
  kBusy,     // verifying or updating
  kWarning,  // maintenance, an update needed
  kBad,      // locked, the CMS unreachable
  kGood,     // play is available
};

struct StatusLabel {
  std::string text;
  StatusTone tone = StatusTone::kBusy;

  bool operator==(const StatusLabel&) const = default;
};

// The label for the gate value (patchGate*), whether a patch run is active and
// the access verdict.
StatusLabel launcherStatusLabel(bool payloadOK, int32_t gate, bool patchRunning,
                                const common::LauncherPayload& payload,
                                const common::Config& config,
                                std::string_view launcherVersion = common::LauncherVersion);

}  // namespace launcher
