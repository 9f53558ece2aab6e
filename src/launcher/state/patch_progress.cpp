#include "launcher/state/patch_progress.h"

#include <algorithm>

#include "common/base/format.h"

namespace launcher {
namespace {

// The most characters a text of the record keeps: a manifest's version, shown
// in the message, may be megabytes long, and the window copies the record on
// every repaint.
constexpr size_t kMaxPatchText = 4000;

// Assigns text into field, cut to kMaxPatchText characters with "…"; a text
// of at most that many bytes is copied without allocating.
void AssignBounded(std::string& field, std::string_view text) {
  if (text.size() <= kMaxPatchText) {
    field.assign(text);
  } else {
    field = common::Shorten(text, kMaxPatchText);
  }
}

}  // namespace

void PatchProgress::setPatchState(const patchUIState& state) {
  {
    std::lock_guard<std::mutex> lock(patchStateMu);
    AssignBounded(patchState.Message, state.Message);
    AssignBounded(patchState.CurrentFile, state.CurrentFile);
    patchState.Progress = std::clamp(state.Progress, 0.0, 100.0);
    patchState.FilesDone = state.FilesDone;
    patchState.FilesTotal = state.FilesTotal;
    patchState.BytesDone = state.BytesDone;
    patchState.BytesTotal = state.BytesTotal;
    AssignBounded(patchState.LastError, state.LastError);
  }
  if (window_ != nullptr) window_->invalidate();
}

patchUIState PatchProgress::snapshot() const {
  std::lock_guard<std::mutex> lock(patchStateMu);
  return patchState;
}

void PatchProgress::setRunPatchVersion(std::string_view version) {
  std::lock_guard<std::mutex> lock(patchStateMu);
  runPatchVersion_.assign(version);
}

std::string PatchProgress::runPatchVersion() const {
  std::lock_guard<std::mutex> lock(patchStateMu);
  return runPatchVersion_;
}

bool PatchProgress::beginRun(bool interactive) {
  std::unique_lock<std::mutex> lock(runMu);
  if (interactive && backgroundRun_) {
    if (interactiveWaits_) return false;
    interactiveWaits_ = true;
    // Another background run may start before this wakes: it waits for that
    // one too.
    runEnded.wait(lock, [this] { return !backgroundRun_; });
    interactiveWaits_ = false;
  }
  int32_t idle = 0;
  if (!patchRunning.compare_exchange_strong(idle, 1)) return false;
  backgroundRun_ = !interactive;
  return true;
}

void PatchProgress::endRun() {
  {
    std::lock_guard<std::mutex> lock(runMu);
    backgroundRun_ = false;
    patchRunning.store(0);
  }
  runEnded.notify_all();
}

void PatchProgress::openGate(std::optional<SignedPlayLimit> limit) {
  std::lock_guard<std::mutex> lock(gateMu);
  gateLimit_ = std::move(limit);
  patchGate.store(patchGateReady);
}

std::optional<SignedPlayBlock> PatchProgress::closeExpiredGate(common::UtcTime now) {
  // Under gateMu to the end: a run's openGate cannot come between the gate
  // closed and the record that says why.
  std::lock_guard<std::mutex> lock(gateMu);
  if (patchGate.load() != patchGateReady || !gateLimit_) return std::nullopt;
  std::optional<SignedPlayBlock> block = signedPlayBlock(*gateLimit_, now);
  int32_t ready = patchGateReady;
  if (!block || !patchGate.compare_exchange_strong(ready, patchGateBlocked)) return std::nullopt;
  patchUIState s;
  s.Message = block->state;
  s.LastError = block->text;
  setPatchState(s);
  return block;
}

}  // namespace launcher
