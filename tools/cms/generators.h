#pragma once
// The documents the stand-in CMS generates from files, made by the same code
// that brightfold-tool uses, so the server publishes exactly what an
// operator's tool would.

#include <string>

#include "common/base/error.h"

namespace cms {

// The patch manifest (JSON text) of every file below folder.
common::Result<std::string> GeneratePatchManifest(const std::string& folder,
                                                  const std::string& version);

// The launcher update manifest (JSON text) of the executable exe, downloadable
// at file_url.
common::Result<std::string> GenerateLauncherManifest(const std::string& exe,
                                                     const std::string& version,
                                                     const std::string& file_url);

}  // namespace cms
