#include "launcher/state/patch_progress.h"

#include <algorithm>

namespace launcher {

void PatchProgress::setPatchState(const patchUIState& state) {
  {
    std::lock_guard<std::mutex> lock(patchStateMu);
    patchState.Message.assign(state.Message);
    patchState.CurrentFile.assign(state.CurrentFile);
    patchState.Progress = std::clamp(state.Progress, 0.0, 100.0);
    patchState.FilesDone = state.FilesDone;
    patchState.FilesTotal = state.FilesTotal;
    patchState.BytesDone = state.BytesDone;
    patchState.BytesTotal = state.BytesTotal;
    patchState.LastError.assign(state.LastError);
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

}  // namespace launcher
