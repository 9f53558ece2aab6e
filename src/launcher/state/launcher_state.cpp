/*
 * Holds the configuration and payload as shared immutable records; each writer builds its new
 * record before taking stateMu, so the lock only guards pointer swaps and flag changes.
 */
#include "launcher/state/launcher_state.h"

namespace launcher {

LauncherState::LauncherState(common::Config initial)
    : currentConfig(std::make_shared<const common::Config>(std::move(initial))),
      currentPayload(std::make_shared<const common::LauncherPayload>()) {}

StateSnapshot LauncherState::snapshot() const {
  std::lock_guard<std::mutex> lock(stateMu);
  // payloadErr is reduced to a flag here; the error text never leaves the state.
  return StateSnapshot{currentConfig, currentPayload, payloadOK, payloadErr.has_value()};
}

std::shared_ptr<const common::Config> LauncherState::config() const {
  std::lock_guard<std::mutex> lock(stateMu);
  return currentConfig;
}

void LauncherState::setConfig(common::Config config) {
  auto next = std::make_shared<const common::Config>(std::move(config));
  std::lock_guard<std::mutex> lock(stateMu);
  currentConfig = std::move(next);
}

void LauncherState::publishPayload(common::LauncherPayload payload) {
  auto next = std::make_shared<const common::LauncherPayload>(std::move(payload));
  std::lock_guard<std::mutex> lock(stateMu);
  currentPayload = std::move(next);
  payloadOK = true;
  payloadErr.reset();
}

void LauncherState::publishPayloadError(common::Error error) {
  std::lock_guard<std::mutex> lock(stateMu);
  // currentPayload is left alone, so the last good payload stays readable while only the flags
  // change.
  payloadOK = false;
  payloadErr = std::move(error);
}

void LauncherState::publishAccess(common::AccessControl access) {
  // The copy of the payload is made outside the lock; only the pointer swap
  // happens under it. A payload published meanwhile is not lost: the loop
  // starts again from the newest one.
  for (;;) {
    std::shared_ptr<const common::LauncherPayload> base;
    {
      std::lock_guard<std::mutex> lock(stateMu);
      base = currentPayload;
    }
    auto next = std::make_shared<common::LauncherPayload>(*base);
    next->Access = access;
    std::lock_guard<std::mutex> lock(stateMu);
    // Compared by pointer: if publishPayload or another publishAccess swapped currentPayload while
    // the copy was made, this copy is stale and is rebuilt from the newer payload, so its other
    // members are never lost.
    if (currentPayload != base) continue;
    currentPayload = std::move(next);
    return;
  }
}

}  // namespace launcher
