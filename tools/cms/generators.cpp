/*
 * Produces the patch manifest and launcher update manifest as JSON text by calling the shared
 * common builders, stamping each one with the current local time.
 */
#include "generators.h"

#include "common/base/json.h"
#include "common/config/log_line.h"
#include "common/patcher/manifest_build.h"
#include "common/selfupdate/update_manifest.h"

namespace cms {
namespace {

// The generation time, in the same format as log timestamps.
std::string Now() { return common::FormatLogTimestamp(common::os::NowLocal()); }

}  // namespace

common::Result<std::string> GeneratePatchManifest(const std::string& folder,
                                                  const std::string& version) {
  auto built = common::BuildPatchManifest(folder, version, Now());
  if (!built) return common::Fail(built.error());
  return common::EncodePatchManifest(built->manifest);
}

common::Result<std::string> GenerateLauncherManifest(const std::string& exe,
                                                     const std::string& version,
                                                     const std::string& file_url) {
  auto manifest = common::MakeLauncherUpdateManifest(exe, version, file_url, Now());
  if (!manifest) return common::Fail(manifest.error());
  // Written indented by two spaces with a final newline; the patch manifest above keeps the text
  // EncodePatchManifest returns.
  return common::EncodeJson(*manifest).dump(2) + "\n";
}

}  // namespace cms
