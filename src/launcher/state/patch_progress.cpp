#include "launcher/state/patch_progress.h"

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

void PatchProgress::setPatchState(std::string_view message, std::string_view currentFile,
                                  int64_t filesDone, int64_t filesTotal, int64_t bytesDone,
                                  int64_t bytesTotal, double progress,
                                  std::string_view lastError) {
  if (progress < 0) progress = 0;
  if (progress > 100) progress = 100;
  {
    std::lock_guard<std::mutex> lock(patchStateMu);
    AssignBounded(patchState.Message, message);
    AssignBounded(patchState.CurrentFile, currentFile);
    patchState.Progress = progress;
    patchState.FilesDone = filesDone;
    patchState.FilesTotal = filesTotal;
    patchState.BytesDone = bytesDone;
    patchState.BytesTotal = bytesTotal;
    AssignBounded(patchState.LastError, lastError);
  }
  if (WindowServices* w = window_.load()) w->invalidate();
}

patchUIState PatchProgress::snapshot() const {
  std::lock_guard<std::mutex> lock(patchStateMu);
  return patchState;
}

}  // namespace launcher
