#include "common/patcher/patch_loop.h"

#include <limits>

#include "common/base/format.h"
#include "common/os/file.h"
#include "common/patcher/apply.h"
#include "common/patcher/download.h"
#include "common/patcher/file_url.h"
#include "common/patcher/paths.h"

namespace common {
namespace {

Error InContext(std::string_view context, const Error& cause) {
  return Errorf("%s: %w", context, cause);
}

}  // namespace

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
  int64_t done = 0;
  for (size_t k = 0; k < input.needed.size(); ++k) {
    const PatchFile& f = input.needed[k];
    if (observer.StopRequested()) return Fail(DownloadStoppedError());

    auto address = ResolvePatchFileURL(input.api_url, input.files_base_url, f.Path);
    if (!address) return Fail(InContext("URL inválida para " + f.Path, address.error()));
    const std::string url = AddPatchCacheKey(*address, f.SHA256);
    observer.FileAddress(f, url);
    auto target = PatchTargetPath(input.root, f.Path);
    if (!target) return Fail(InContext("Ruta inválida " + f.Path, target.error()));
    const std::string tmp = *target + std::string(kPatchTempSuffix);
    (void)os::Remove(tmp);

    const int64_t start = done;
    observer.FileProgress(k, f, done);
    PatchRetryHooks hooks;
    hooks.on_attempt = [&](int attempt) {
      done = start;
      if (attempt > 1) {
        observer.Retrying(f, attempt);
        observer.FileProgress(k, f, done);
      }
    };
    hooks.on_failure = [&](int attempt, const Error& e) {
      observer.AttemptFailed(f, attempt, url, e);
    };
    hooks.sleep = [&clock](std::chrono::milliseconds d) { clock.SleepFor(d); };
    hooks.stop = [&observer] { return observer.StopRequested(); };
    auto st = DownloadPatchFileWithRetry(
        &client, url, tmp,
        [&](int64_t bytes) {
          done += bytes;
          observer.FileProgress(k, f, done);
        },
        f, hooks);
    if (!st) {
      done = start;
      if (IsDownloadStopped(st.error())) return Fail(st.error());
      return Fail(InContext("Falló la descarga de " + f.Path + "\nURL: " + url, st.error()));
    }
    if (auto applied = ApplyPatchFile(*target, tmp); !applied) {
      (void)os::Remove(tmp);
      return Fail(InContext("No se pudo aplicar " + f.Path, applied.error()));
    }
    observer.FileApplied(k, f, done);
  }
  return {};
}

}  // namespace common
