#pragma once
// The launcher update manifest's request.

#include <string_view>

#include "common/base/error.h"
#include "common/config/config.h"
#include "common/config/signed_state.h"
#include "common/net/http.h"
#include "common/selfupdate/update_manifest.h"

namespace common {

// Fetches with client, limited to LauncherManifestTimeout(config), the
// manifest at manifest_url (as published: absolute, or relative
// to the configuration's APIURL) and validates it. Only the first JSON value
// of the first 256 KiB of the body is decoded. When the configuration holds
// an update_public_key, the body read is accepted only as a launcher update
// manifest signed by one of its keys (CheckSignedDocument against accepted,
// at the wall clock's time), else "launcher update manifest rechazado: %w";
// once it is decoded and valid its sequence and the document (Remember, with
// its version) are recorded in accepted (RecordSignedDocument; the same
// prefix on failure). Without a key, accepted is never used. On any failure the
// manifest is not returned.
Result<LauncherUpdateManifest> FetchLauncherUpdateManifest(http::Client& client,
                                                           std::string_view manifest_url,
                                                           const Config& config,
                                                           SignedSequenceStore& accepted);

}  // namespace common
