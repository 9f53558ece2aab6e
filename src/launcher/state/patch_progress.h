#pragma once
// The patch state the workers publish and the window reads: the progress
// record (replaced as a whole under patchStateMu), the flag of an active run
// and the launch gate with the limit a realm that signs puts on it.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/base/utc_time.h"
#include "launcher/state/patch_state.h"
#include "launcher/state/signed_play.h"
#include "launcher/state/window_services.h"

namespace launcher {

class PatchProgress {
 public:
  // window may be null (tests of the state alone): repaints are then not
  // asked for.
  explicit PatchProgress(WindowServices* window = nullptr) : window_(window) {}
  PatchProgress(const PatchProgress&) = delete;
  PatchProgress& operator=(const PatchProgress&) = delete;

  // Replaces the record (progress clamped into 0..100), then asks the window
  // to repaint. The texts are copied into the record's own buffers, so a
  // call per download chunk allocates nothing once they have grown to size;
  // a text of more than 4,000 characters is cut there with "…".
  void setPatchState(const patchUIState& state);

  // A copy of the record, for the window and the tests.
  patchUIState snapshot() const;

  // The patch version of the last run: the version of the manifest it
  // worked from (fetched, or the one it kept when an older signed manifest
  // was refused), which may be older than announced when a cache served an
  // older manifest; for a run that had no manifest, the one the payload
  // announced when the run fetched it. A refreshed payload that announces
  // another one starts a run of its own (refresh.h).
  void setRunPatchVersion(std::string_view version);
  std::string runPatchVersion() const;

  // The start of a patch run: true when the caller may run now, with
  // patchRunning set. While another run is active it is refused, except an
  // interactive one while a non-interactive one is active: that one waits
  // for it to end, then starts, so ACTUALIZAR clicked during a background
  // run is answered by a run begun after the click. While one waits, the
  // next interactive ones are refused at once.
  bool beginRun(bool interactive);
  // The end of a run that beginRun started.
  void endRun();

  // A run that ended well opens the gate (patchGateReady), in a realm that
  // signs with the limit of the signed documents it rests on (nullopt: none).
  void openGate(std::optional<SignedPlayLimit> limit);
  // Closes a ready gate whose limit has passed at now: the gate blocked, then
  // the record saying why (Message, LastError). Returns the block when this
  // call closed it.
  std::optional<SignedPlayBlock> closeExpiredGate(common::UtcTime now);

  // 1 from the start of a patch run until its very end.
  std::atomic<int32_t> patchRunning{0};
  // 1 when the last run stopped at a file another program holds in use (its
  // download kept): the payload refresh starts a background run again.
  std::atomic<int32_t> fileInUse{0};
  // patchGatePending, patchGateReady or patchGateBlocked.
  std::atomic<int32_t> patchGate{patchGatePending};

 private:
  mutable std::mutex patchStateMu;
  patchUIState patchState;
  std::string runPatchVersion_;  // under patchStateMu
  std::mutex runMu;
  std::condition_variable runEnded;
  bool backgroundRun_ = false;     // under runMu: the active run is not interactive
  bool interactiveWaits_ = false;  // under runMu
  std::mutex gateMu;
  std::optional<SignedPlayLimit> gateLimit_;  // under gateMu: of the last openGate
  WindowServices* const window_;
};

}  // namespace launcher
