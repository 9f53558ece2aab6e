#pragma once
// The patch run's progress as the window reads it: one record the run
// replaces as a whole, and the launch gate. (The lock and the atomics that
// hold them live with the patch run; readers work on copies of these values.)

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

// A short size in powers of 1024: "%d B", "%.1f KB", "%.1f MB" or "%.2f GB";
// a negative count counts as 0.
std::string formatPatchBytes(int64_t bytes);

}  // namespace launcher
