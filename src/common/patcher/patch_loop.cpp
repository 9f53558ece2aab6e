/*
 * Runs the patch files one at a time, or hands the run to RunPatchLoopAhead when there are several
 * connections, a client maker and more than one file. It also sums each file's wire cost and
 * fall-back reasons, builds its log line, and adds up the manifest's sizes without overflow.
 */
#include "common/patcher/patch_loop.h"

#include <algorithm>
#include <limits>

#include "common/base/format.h"
#include "common/patcher/leftover_record.h"
#include "common/patcher/patch_connections.h"
#include "common/patcher/patch_ahead.h"
#include "common/patcher/patch_step.h"

namespace common {

std::string PatchTransferLine(const PatchFile& file, const PatchTransfer& t) {
  if (t.delta) {
    return Sprintf("delta %s reused=%d kept=%d transferred=%d index=%d", file.Path, t.reused, t.kept,
                   t.transferred, t.index);
  }
  return Sprintf("resumed %s kept=%d transferred=%d", file.Path, t.kept, t.transferred);
}

void PatchRunTotals::Add(const PatchTransfer& t) {
  // The index bytes count as wire cost too: transferred 700 and index 40 add 740.
  transferred_ += t.transferred + t.index;
  if (t.fall_back == PatchFallBack::kNone) return;
  auto it = std::find_if(fell_back_.begin(), fell_back_.end(),
                         [&t](const auto& entry) { return entry.first == t.fall_back; });
  if (it == fell_back_.end()) {
    fell_back_.emplace_back(t.fall_back, 1);
    // Sorting by the fall-back value keeps Reasons in PatchFallBack's order. The sort is needed
    // only when a new reason is added.
    std::sort(fell_back_.begin(), fell_back_.end());
  } else {
    ++it->second;
  }
}

int64_t PatchRunTotals::fell_back() const {
  int64_t n = 0;
  for (const auto& [why, count] : fell_back_) n += count;
  return n;
}

std::string PatchRunTotals::Reasons() const {
  std::string out;
  for (const auto& [why, count] : fell_back_) {
    if (!out.empty()) out += ", ";
    out += Sprintf("%s %d", PatchFallBackName(why), count);
  }
  return out;
}

Result<int64_t> PatchBytesTotal(const std::vector<PatchFile>& files) {
  int64_t total = 0;
  for (const PatchFile& f : files) {
    // Checked before adding so the sum cannot overflow. A negative size fails as well, since it
    // would make the total wrong.
    if (f.Size < 0 || f.Size > std::numeric_limits<int64_t>::max() - total) {
      return Fail(Error("tamaño total del parche inválido"));
    }
    total += f.Size;
  }
  return total;
}

Status RunPatchLoop(http::Client& client, os::Clock& clock, const PatchLoopInput& input,
                    PatchLoopObserver& observer) {
  // Before the first working file: a run stopped anywhere below leaves
  // nothing the next start would not find.
  NotePatchWorkPlaces(input.root, input.needed);
  PatchConnections connections(input.connections, input.new_client);
  // A single needed file takes the sequential path, since no file can be fetched ahead of it.
  if (input.connections > 1 && input.new_client && input.needed.size() > 1) {
    return RunPatchLoopAhead(client, clock, input, connections, observer);
  }
  // This thread's connection, for the whole run.
  const PatchConnections::Lease own = connections.Hold();
  int64_t done = 0;  // the bytes of the files in place
  for (size_t k = 0; k < input.needed.size(); ++k) {
    const PatchFile& f = input.needed[k];
    if (observer.StopRequested()) return Fail(DownloadStoppedError());
    const int64_t start = done;
    int64_t shown = start;
    // The count never goes back. If a file started at 1000, reached 1300 and then retried with
    // progress(0), 1300 stays shown until the new bytes pass 300.
    auto show = [&](int64_t in_file) {
      shown = std::max(shown, start + in_file);
      observer.FileProgress(k, f, shown);
    };
    FetchedPatchFile fetched;
    if (auto st = FetchNeededFile(client, clock, input, connections, k, observer, show, fetched);
        !st) {
      return st;
    }
    // The declared size is added before the swap, so FileApplied reports a total that already
    // includes this file.
    done = start + f.Size;
    if (auto st = PutNeededFileInPlace(k, f, fetched, done, observer); !st) return st;
  }
  return {};
}

}  // namespace common
