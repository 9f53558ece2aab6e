#pragma once
// The patch run's progress as the window reads it: one record the run
// replaces as a whole, the launch gate, and where each phase of a run puts
// the progress bar. (PatchProgress holds the live values; readers work on
// copies.)

#include <cstdint>
#include <string>

namespace launcher {

struct patchUIState {
  std::string Message;      // what the run is doing or how it ended
  std::string CurrentFile;  // manifest path with "/" separators, a fixed label, or empty
  double Progress = 0;      // percent, kept within 0..100 by setPatchState
  int64_t FilesDone = 0;
  int64_t FilesTotal = 0;
  int64_t BytesDone = 0;
  int64_t BytesTotal = 0;
  std::string LastError;

  bool operator==(const patchUIState&) const = default;
};

// The launch gate: whether the client is known to be good.
inline constexpr int32_t patchGatePending = 0;  // not verified yet
inline constexpr int32_t patchGateReady = 1;    // verified, or its update is optional
inline constexpr int32_t patchGateBlocked = 2;  // the last run failed or was stopped

// A stretch of the progress bar, in percent, that one phase of a run fills
// in proportion to its work.
struct ProgressSpan {
  double from = 0;
  double to = 0;

  // from, plus done/total of the stretch; from when total is not positive.
  constexpr double at(int64_t done, int64_t total) const {
    if (total <= 0) return from;
    return from + (to - from) * static_cast<double>(done) / static_cast<double>(total);
  }
  // The inverse: how much of the stretch a progress value stands for, 0..1.
  constexpr double share(double progress) const {
    if (progress <= from) return 0;
    if (progress >= to) return 1;
    return (progress - from) / (to - from);
  }
};

// The phases of a run in the order they happen. The self-update's download
// has the bar to itself: a run that installs a launcher ends there.
inline constexpr double kProgressPreparing = 0;
inline constexpr double kProgressLauncherCheck = 1;
inline constexpr ProgressSpan kProgressLauncherDownload{5, 95};
inline constexpr double kProgressManifest = 2;
inline constexpr ProgressSpan kProgressVerify{5, 30};
// Ends short of 100: the bar is full only once the run has ended well.
inline constexpr ProgressSpan kProgressDownload{30, 98};
inline constexpr double kProgressDone = 100;

// A short size in powers of 1024: "%d B", "%.1f KB", "%.1f MB" or "%.2f GB",
// always with a decimal point whatever the process's locale; a negative
// count counts as 0.
std::string formatPatchBytes(int64_t bytes);

}  // namespace launcher
