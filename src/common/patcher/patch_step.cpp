#include "common/patcher/patch_step.h"

#include <optional>

#include "common/base/format.h"
#include "common/net/range_fetch.h"
#include "common/os/file.h"
#include "common/os/file_info.h"
#include "common/os/os_error.h"
#include "common/patcher/apply.h"
#include "common/patcher/delta.h"
#include "common/patcher/file_url.h"
#include "common/patcher/paths.h"

namespace common {
namespace {

Error InContext(std::string_view context, const Error& cause) {
  return Errorf("%s: %w", context, cause);
}

// The swap of path refused because another program holds the file: a text
// for the player, the system's error kept as the cause, and a code of its
// own (IsPatchFileInUse).
Error FileInUseError(std::string_view path, const Error& cause) {
  return Error(Sprintf("No se pudo reemplazar %s: el archivo está en uso por otro programa "
                       "(¿el juego sigue abierto?). La descarga se conservó.",
                       path),
               std::make_shared<const Error>(cause),
               std::make_error_code(std::errc::device_or_resource_busy));
}

// The delta plan of f, for an entry with a block index whose local file
// holds something: nullopt without one, or when the index or the scan
// failed (the observer is told why; the file is then fetched whole). The
// error is a stop request's.
Result<std::optional<BuildPlan>> DeltaPlan(http::Client& client, const PatchLoopInput& input,
                                           PatchConnections& connections, const PatchFile& f,
                                           const std::string& target, PatchLoopObserver& observer,
                                           PatchTransfer& transfer) {
  if (!f.BlockIndex) return std::nullopt;
  auto local = os::Stat(target);
  if (!local || local->is_dir || local->size == 0) return std::nullopt;
  auto url = BlockIndexURL(input.api_url, input.files_base_url, f);
  // The index, beside the file on the same host, asked for as two ranges
  // tells whether the file's ranges can go in one request.
  const std::string host = url ? PatchConnections::HostOf(*url) : "";
  IndexRangeAnswer answer = IndexRangeAnswer::kNotAsked;
  IndexRangeAnswer* ask = connections.SingleRanges(host) ? nullptr : &answer;
  auto index = url ? FetchBlockIndex(client, *url, f, transfer.index, ask)
                   : Result<BlockIndex>(Fail(url.error()));
  if (answer == IndexRangeAnswer::kWhole && connections.NoteSingleRanges(host)) {
    observer.SingleRanges(f, host, http::SeveralRangesRefusedError());
  }
  if (!index) {
    transfer.fall_back = PatchFallBack::kIndex;
    observer.FallBack(f, index.error());
    return std::nullopt;
  }
  auto plan = PlanDelta(*index, target, [&observer] { return observer.StopRequested(); });
  if (!plan) {
    if (IsDownloadStopped(plan.error())) return Fail(plan.error());
    transfer.fall_back = PatchFallBack::kLocal;
    observer.FallBack(f, plan.error());
    return std::nullopt;
  }
  transfer.delta = true;
  return std::move(*plan);
}

}  // namespace

Status FetchNeededFile(http::Client& client, os::Clock& clock, const PatchLoopInput& input,
                       PatchConnections& connections, size_t k, PatchLoopObserver& observer,
                       const std::function<void(int64_t)>& progress, FetchedPatchFile& out) {
  const PatchFile& f = input.needed[k];
  auto address = ResolvePatchFileURL(input.api_url, input.files_base_url, f.Path);
  if (!address) return Fail(InContext("URL inválida para " + f.Path, address.error()));
  out.url = AddPatchCacheKey(*address, f.SHA256);
  observer.FileAddress(f, out.url);
  auto target = PatchTargetPath(input.root, f.Path);
  if (!target) return Fail(InContext("Ruta inválida " + f.Path, target.error()));
  out.target = std::move(*target);

  progress(0);
  out.download = std::make_unique<PartialDownload>(out.target, f, progress);
  PartialDownload& download = *out.download;
  // What an earlier run kept for this very entry is continued.
  auto kept = download.Adopt();
  out.kept_before = kept && *kept > 0;
  std::optional<BuildPlan> plan;
  if (download.bytes() < f.Size) {
    auto planned = DeltaPlan(client, input, connections, f, out.target, observer, out.transfer);
    if (!planned) return Fail(planned.error());
    plan = std::move(*planned);
  }

  PatchRetryHooks hooks;
  hooks.on_attempt = [&](int attempt) {
    if (attempt > 1) {
      observer.Retrying(f, attempt);
      progress(0);
    }
  };
  hooks.on_failure = [&](int attempt, const Error& e) {
    observer.AttemptFailed(f, attempt, out.url, e);
  };
  hooks.on_fall_back = [&](const Error& why) { observer.FallBack(f, why); };
  hooks.sleep = [&clock](std::chrono::milliseconds d) { clock.SleepFor(d); };
  hooks.stop = [&observer] { return observer.StopRequested(); };
  hooks.hosts.connections = &connections;
  hooks.hosts.on_single_ranges = [&](std::string_view host, const Error& why) {
    observer.SingleRanges(f, host, why);
  };
  auto st = FetchPatchFile(client, out.url, download, plan ? &*plan : nullptr, hooks, out.transfer);
  if (!st) {
    if (IsDownloadStopped(st.error())) return Fail(st.error());
    return Fail(InContext("Falló la descarga de " + f.Path + "\nURL: " + out.url, st.error()));
  }
  return {};
}

bool IsPatchFileInUse(const Error& e) {
  return e.code() == std::make_error_code(std::errc::device_or_resource_busy);
}

Status PutNeededFileInPlace(size_t k, const PatchFile& file, FetchedPatchFile& fetched,
                            int64_t done, PatchLoopObserver& observer) {
  PartialDownload& download = *fetched.download;
  if (auto applied = ApplyPatchFile(fetched.target, download.path()); !applied) {
    if (os::IsInUse(applied.error())) {
      // Whole and checked, and the file is free again once the game closes
      // it: the next attempt swaps this very download in.
      download.Keep();
      return Fail(FileInUseError(file.Path, applied.error()));
    }
    download.Discard();
    return Fail(InContext("No se pudo aplicar " + file.Path, applied.error()));
  }
  // The record a file fetched ahead kept while it waited for its turn.
  download.Discard();
  const PatchTransfer& t = fetched.transfer;
  observer.FileFetched(file, t);
  if (t.kept > 0 || t.reused > 0 || t.delta) observer.FileTransfer(file, t);
  observer.FileApplied(k, file, done);
  return {};
}

}  // namespace common
