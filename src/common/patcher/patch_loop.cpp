#include "common/patcher/patch_loop.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "common/base/format.h"
#include "common/os/file.h"
#include "common/os/file_info.h"
#include "common/patcher/apply.h"
#include "common/patcher/delta.h"
#include "common/patcher/download.h"
#include "common/patcher/file_url.h"
#include "common/patcher/partial_download.h"
#include "common/patcher/paths.h"

namespace common {
namespace {

Error InContext(std::string_view context, const Error& cause) {
  return Errorf("%s: %w", context, cause);
}

// The delta plan of f, for an entry with a block index whose local file
// holds something: nullopt without one, or when the index or the scan
// failed (the observer is told why; the file is then fetched whole). The
// error is a stop request's.
Result<std::optional<BuildPlan>> DeltaPlan(http::Client& client, const PatchLoopInput& input,
                                           const PatchFile& f, const std::string& target,
                                           PatchLoopObserver& observer, PatchTransfer& transfer) {
  if (!f.BlockIndex) return std::nullopt;
  auto local = os::Stat(target);
  if (!local || local->is_dir || local->size == 0) return std::nullopt;
  auto url = BlockIndexURL(input.api_url, input.files_base_url, f);
  auto index = url ? FetchBlockIndex(client, *url, f, transfer.index)
                   : Result<BlockIndex>(Fail(url.error()));
  if (!index) {
    observer.FallBack(f, index.error());
    return std::nullopt;
  }
  auto plan = PlanDelta(*index, target, [&observer] { return observer.StopRequested(); });
  if (!plan) {
    if (IsDownloadStopped(plan.error())) return Fail(plan.error());
    observer.FallBack(f, plan.error());
    return std::nullopt;
  }
  transfer.delta = true;
  return std::move(*plan);
}

}  // namespace

std::string PatchTransferLine(const PatchFile& file, const PatchTransfer& t) {
  if (t.delta) {
    return Sprintf("delta %s reused=%d kept=%d transferred=%d index=%d", file.Path, t.reused, t.kept,
                   t.transferred, t.index);
  }
  return Sprintf("resumed %s kept=%d transferred=%d", file.Path, t.kept, t.transferred);
}

Result<int64_t> PatchBytesTotal(const std::vector<PatchFile>& files) {
  int64_t total = 0;
  for (const PatchFile& f : files) {
    if (f.Size < 0 || f.Size > std::numeric_limits<int64_t>::max() - total) {
      return Fail(Error("tamaño total del parche inválido"));
    }
    total += f.Size;
  }
  return total;
}

Status RunPatchLoop(http::Client& client, os::Clock& clock, const PatchLoopInput& input,
                    PatchLoopObserver& observer) {
  int64_t done = 0;  // the bytes of the files in place
  for (size_t k = 0; k < input.needed.size(); ++k) {
    const PatchFile& f = input.needed[k];
    if (observer.StopRequested()) return Fail(DownloadStoppedError());

    auto address = ResolvePatchFileURL(input.api_url, input.files_base_url, f.Path);
    if (!address) return Fail(InContext("URL inválida para " + f.Path, address.error()));
    const std::string url = AddPatchCacheKey(*address, f.SHA256);
    observer.FileAddress(f, url);
    auto target = PatchTargetPath(input.root, f.Path);
    if (!target) return Fail(InContext("Ruta inválida " + f.Path, target.error()));

    const int64_t start = done;
    int64_t shown = start;
    auto show = [&](int64_t in_file) {
      shown = std::max(shown, start + in_file);
      observer.FileProgress(k, f, shown);
    };
    observer.FileProgress(k, f, shown);
    PartialDownload download(*target, f, show);
    PatchTransfer transfer;
    // What an earlier run kept for this very entry is continued.
    (void)download.Adopt();
    std::optional<BuildPlan> plan;
    if (download.bytes() < f.Size) {
      auto planned = DeltaPlan(client, input, f, *target, observer, transfer);
      if (!planned) return Fail(planned.error());
      plan = std::move(*planned);
    }

    PatchRetryHooks hooks;
    hooks.on_attempt = [&](int attempt) {
      if (attempt > 1) {
        observer.Retrying(f, attempt);
        observer.FileProgress(k, f, shown);
      }
    };
    hooks.on_failure = [&](int attempt, const Error& e) {
      observer.AttemptFailed(f, attempt, url, e);
    };
    hooks.on_fall_back = [&](const Error& why) { observer.FallBack(f, why); };
    hooks.sleep = [&clock](std::chrono::milliseconds d) { clock.SleepFor(d); };
    hooks.stop = [&observer] { return observer.StopRequested(); };
    auto st = FetchPatchFile(client, url, download, plan ? &*plan : nullptr, hooks, transfer);
    if (!st) {
      if (IsDownloadStopped(st.error())) return Fail(st.error());
      return Fail(InContext("Falló la descarga de " + f.Path + "\nURL: " + url, st.error()));
    }
    if (auto applied = ApplyPatchFile(*target, download.path()); !applied) {
      (void)os::Remove(download.path());
      return Fail(InContext("No se pudo aplicar " + f.Path, applied.error()));
    }
    done = start + f.Size;
    if (transfer.kept > 0 || transfer.reused > 0 || transfer.delta) observer.FileTransfer(f, transfer);
    observer.FileApplied(k, f, done);
  }
  return {};
}

}  // namespace common
