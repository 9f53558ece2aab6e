#include "launcher/state/patch_progress.h"

namespace launcher {

void PatchProgress::setPatchState(std::string_view message, std::string_view currentFile,
                                  int64_t filesDone, int64_t filesTotal, int64_t bytesDone,
                                  int64_t bytesTotal, double progress,
                                  std::string_view lastError) {
  if (progress < 0) progress = 0;
  if (progress > 100) progress = 100;
  {
    std::lock_guard<std::mutex> lock(patchStateMu);
    patchState.Message.assign(message);
    patchState.CurrentFile.assign(currentFile);
    patchState.Progress = progress;
    patchState.FilesDone = filesDone;
    patchState.FilesTotal = filesTotal;
    patchState.BytesDone = bytesDone;
    patchState.BytesTotal = bytesTotal;
    patchState.LastError.assign(lastError);
  }
  if (WindowServices* w = window_.load()) w->invalidate();
}

patchUIState PatchProgress::snapshot() const {
  std::lock_guard<std::mutex> lock(patchStateMu);
  return patchState;
}

}  // namespace launcher
