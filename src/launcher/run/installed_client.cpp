/*
 * Checks the client folder against a manifest and decides whether the manifest this launcher last
 * installed still stands for the client. verifyClient publishes verifying progress through
 * ctx.patch and may use a verify cache, which it saves afterwards. installedClientMatch reads the
 * signed installed record, compares it with an accepted document when one is given, then calls
 * verifyClient, and succeeds only when no file is needed.
 */
#include "launcher/run/installed_client.h"

#include "common/base/format.h"
#include "common/base/text.h"
#include "common/config/config.h"
#include "common/patcher/installed_manifest.h"
#include "common/patcher/verify.h"
#include "common/patcher/verify_cache.h"
#include "launcher/state/patch_state.h"

namespace launcher {

using common::Sprintf;

common::Result<std::vector<common::PatchFile>> verifyClient(LauncherContext& ctx,
                                                            const common::PatchManifest& manifest,
                                                            bool interactive) {
  patchUIState verifying;
  verifying.Message = "Verificando archivos...";
  verifying.FilesTotal = static_cast<int64_t>(manifest.Files.size());
  verifying.Progress = kProgressVerify.from;
  ctx.patch.setPatchState(verifying);
  // ACTUALIZAR reads every file; the cache then only learns the digests.
  std::optional<common::VerifyCache> cache;
  if (ctx.state.config()->VerifyCache) {
    cache = interactive ? common::VerifyCache(ctx.layout.Dir)
                        : common::VerifyCache::Load(ctx.layout.VerifyCache, ctx.layout.Dir);
  }
  auto needed = common::PatchFilesNeeded(
      ctx.layout.Dir,
      [&](int64_t done, int64_t total) {
        verifying.FilesDone = done;
        verifying.FilesTotal = total;
        // The callback may revise the total, so progress is recomputed from both values on every
        // call.
        verifying.Progress = kProgressVerify.at(done, total);
        ctx.patch.setPatchState(verifying);
      },
      manifest, 0, cache ? &*cache : nullptr);
  // The cache is saved and logged whether or not verification succeeded; a failed save only adds a
  // warning and never changes the result.
  if (cache) {
    ctx.log(Sprintf("PATCH verify cache trusted=%d hashed=%d", cache->trusted(),
                    cache->recorded()));
    if (auto saved = cache->Save(ctx.layout.VerifyCache); !saved) {
      ctx.log("PATCH verify cache warning: " + saved.error().message());
    }
  }
  return needed;
}

std::expected<common::PatchManifest, std::string> installedClientMatch(
    LauncherContext& ctx, bool interactive, const std::optional<common::AcceptedDocument>& accepted) {
  auto keys = common::UpdateSigningKeys(*ctx.state.config());
  if (!keys) return std::unexpected(keys.error().message());
  auto installed = common::ReadInstalledManifest(ctx.layout.InstalledManifest, *keys);
  if (!installed) return std::unexpected(installed.error().message());
  // A readable store with no record gives an empty optional, a reason distinct from a read or key
  // error.
  if (!*installed) return std::unexpected(std::string("no client installed by this launcher yet"));
  common::InstalledManifest& record = **installed;
  const std::string version = common::Shorten(record.manifest.Version);
  if (accepted) {
    // A record without facts never matches an accepted document.
    const bool same = record.facts && record.facts->sequence == accepted->sequence &&
                      record.facts->expires == accepted->expires &&
                      record.manifest.Version == accepted->version;
    if (!same) {
      return std::unexpected(
          Sprintf("the manifest installed (version=%s) is not the last accepted one (version=%s "
                  "sequence=%d)",
                  version, common::Shorten(accepted->version), accepted->sequence));
    }
  }
  auto needed = verifyClient(ctx, record.manifest, interactive);
  if (!needed) return std::unexpected("verify: " + needed.error().message());
  // Any differing file refuses the record; for example, with 3 of 120 files needed, the reason
  // reports those two counts.
  if (!needed->empty()) {
    return std::unexpected(Sprintf("%d of %d files differ from the version installed (%s)",
                                   needed->size(), record.manifest.Files.size(), version));
  }
  // Moved out because record refers into installed, a local that ends here.
  return std::move(record.manifest);
}

}  // namespace launcher
