#pragma once
// The launcher state that the refresh loops and the patch run publish and
// the window draws: the configuration and the last payload, each held as an
// immutable snapshot. Writers build a new record and swap the pointer under
// stateMu; readers copy the pointers under stateMu and read without a lock,
// so nobody ever sees a half-replaced payload or configuration.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "common/base/error.h"
#include "common/cms/access.h"
#include "common/cms/payload.h"
#include "common/config/config.h"
#include "launcher/state/refresh_interval.h"

namespace launcher {

// What a reader holds: the records never change once published.
struct StateSnapshot {
  std::shared_ptr<const common::Config> config;
  std::shared_ptr<const common::LauncherPayload> payload;
  bool payloadOK = false;
  bool payloadErr = false;  // a failed fetch is recorded (its text is not shown)
};

class LauncherState {
 public:
  explicit LauncherState(common::Config initial);
  LauncherState(const LauncherState&) = delete;
  LauncherState& operator=(const LauncherState&) = delete;

  StateSnapshot snapshot() const;
  std::shared_ptr<const common::Config> config() const;

  // Replaces currentConfig after a successful reload.
  void setConfig(common::Config config);
  // A successful payload fetch: currentPayload, payloadOK true, no payloadErr.
  void publishPayload(common::LauncherPayload payload);
  // A failed payload fetch: payloadOK false, payloadErr set; the last good
  // payload is kept.
  void publishPayloadError(common::Error error);
  // A successful access refresh replaces only the payload's Access member.
  void publishAccess(common::AccessControl access);

  // The payload refresh interval in seconds (30 until the CMS sets 15..300).
  std::atomic<int64_t> refreshSeconds{kFirstRefreshSeconds};
  // 1 while a payload fetch is in progress.
  std::atomic<int32_t> fetchBusy{0};
  // 1 once the launcher is closing; every loop stops at its next check.
  std::atomic<int32_t> quitting{0};

 private:
  mutable std::mutex stateMu;
  std::shared_ptr<const common::Config> currentConfig;
  std::shared_ptr<const common::LauncherPayload> currentPayload;
  bool payloadOK = false;
  std::optional<common::Error> payloadErr;
};

}  // namespace launcher
