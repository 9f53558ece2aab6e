#pragma once
// The patch state the workers publish and the window reads: the progress
// record (replaced as a whole under patchStateMu), the flag of an active run
// and the launch gate.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string_view>

#include "launcher/state/patch_state.h"
#include "launcher/ui/window_services.h"

namespace launcher {

class PatchProgress {
 public:
  // window may be null until the window exists; repaint requests before
  // that are dropped.
  explicit PatchProgress(WindowServices* window = nullptr) : window_(window) {}
  PatchProgress(const PatchProgress&) = delete;
  PatchProgress& operator=(const PatchProgress&) = delete;

  void setWindow(WindowServices* window) { window_.store(window); }

  // Replaces all eight fields at once (progress clamped into 0..100), then
  // asks the window to repaint. The texts are copied into the record's own
  // buffers, so a call per download chunk allocates nothing once they have
  // grown to size; a text of more than 4,000 characters is cut there with
  // "…".
  void setPatchState(std::string_view message, std::string_view currentFile, int64_t filesDone,
                     int64_t filesTotal, int64_t bytesDone, int64_t bytesTotal, double progress,
                     std::string_view lastError);

  // A copy of the record, for the window and the tests.
  patchUIState snapshot() const;

  // 1 from the start of a patch run until its very end.
  std::atomic<int32_t> patchRunning{0};
  // patchGatePending, patchGateReady or patchGateBlocked.
  std::atomic<int32_t> patchGate{patchGatePending};

 private:
  mutable std::mutex patchStateMu;
  patchUIState patchState;
  std::atomic<WindowServices*> window_;
};

}  // namespace launcher
