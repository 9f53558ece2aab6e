#pragma once
// The client folder checked as a patch run checks it, against the manifest
// the server publishes or, when the run cannot have that one, against the
// manifest this launcher last installed (installed_manifest.h): the CMS
// unreachable with offline play allowed, or a signed manifest refused as
// older than the one last accepted.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "common/base/error.h"
#include "common/config/signed_state.h"
#include "common/patcher/manifest.h"
#include "launcher/state/launcher_context.h"

namespace launcher {

// PatchFilesNeeded of the client folder against manifest, publishing the
// "Verificando archivos..." states. With verify_cache on, a background run
// trusts the cache's unchanged stamps and an interactive one (ACTUALIZAR)
// reads every file, the cache then only learning the digests; either way
// the cache is saved and a "PATCH verify cache" line logged.
common::Result<std::vector<common::PatchFile>> verifyClient(LauncherContext& ctx,
                                                            const common::PatchManifest& manifest,
                                                            bool interactive);

// The manifest this launcher last installed, when the client still matches
// it (verifyClient finds nothing needed) and, when accepted is given, it is
// that document (the last signed manifest accepted: same sequence, expiry and
// version). Otherwise why not, as a log text: none installed yet, the record
// unreadable or refused by the configured keys, another document than
// accepted, the verification's error, or how many files differ. The caller
// holds the client folder's lock.
std::expected<common::PatchManifest, std::string> installedClientMatch(
    LauncherContext& ctx, bool interactive,
    const std::optional<common::AcceptedDocument>& accepted = std::nullopt);

}  // namespace launcher
