// brightfold-tool launcher-manifest --exe PATH --version V --file-url URL
//
// Prints the launcher update manifest for a launcher build, after the same
// checks the launcher applies to what it downloads, so a published update is
// one the launchers in the field will accept. Embed the configuration first:
// the manifest describes the file byte for byte.

#include <string>
#include <vector>

#include "args.h"
#include "commands.h"
#include "common/config/log_line.h"
#include "common/selfupdate/update_manifest.h"

namespace tool {
namespace {

constexpr const char* kLauncherManifestUsage =
    "usage: brightfold-tool launcher-manifest --exe PATH --version V --file-url URL\n";

}  // namespace

int RunLauncherManifestCommand(const std::vector<std::string>& argv) {
  if (WantsHelp(argv)) return PrintUsage(kLauncherManifestUsage);
  auto args = ParseArgs(argv, {"exe", "version", "file-url"}, {});
  if (!args) return UsageError("launcher-manifest", args.error().message(), kLauncherManifestUsage);
  if (!args->positional.empty())
    return UsageError("launcher-manifest", "unexpected \"" + args->positional[0] + "\"",
                      kLauncherManifestUsage);
  auto exe = args->Get("exe");
  auto version = args->Get("version");
  auto file_url = args->Get("file-url");
  if (!exe || !version || !file_url)
    return UsageError("launcher-manifest", "needs --exe, --version and --file-url",
                      kLauncherManifestUsage);

  auto manifest = common::MakeLauncherUpdateManifest(
      *exe, *version, *file_url, common::FormatLogTimestamp(common::os::NowLocal()));
  if (!manifest) {
    PrintErr(manifest.error().message() + "\n");
    return 2;
  }
  PrintOut(common::LauncherUpdateManifestToJson(*manifest).dump(2) + "\n");
  return 0;
}

}  // namespace tool
