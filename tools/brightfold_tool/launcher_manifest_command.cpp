// brightfold-tool launcher-manifest --exe PATH --version V --file-url URL
//                                   [--key KEY [signing options]]
//
// Prints the launcher update manifest for a launcher build, after the same
// checks the launcher applies to what it downloads, so a published update is
// one the launchers in the field will accept; with --key, signed as a
// launcher-update document. Embed the configuration first: the manifest
// describes the file byte for byte.

#include <string>
#include <vector>

#include "args.h"
#include "commands.h"
#include "common/config/log_line.h"
#include "common/selfupdate/update_manifest.h"
#include "signing.h"

namespace tool {
namespace {

constexpr const char* kLauncherManifestUsage =
    "usage: brightfold-tool launcher-manifest --exe PATH --version V --file-url URL\n"
    "                                         [--key KEY [--sequence N]\n"
    "                                          [--expires YYYY-MM-DDTHH:MM:SSZ | --valid-days D]]\n"
    "with --key the manifest is printed signed as a launcher-update (see sign --help)\n";

}  // namespace

int RunLauncherManifestCommand(const std::vector<std::string>& argv) {
  if (WantsHelp(argv)) return PrintUsage(kLauncherManifestUsage);
  std::set<std::string> options = SigningValueOptions();
  options.insert({"exe", "version", "file-url", "key"});
  auto args = ParseArgs(argv, options, {});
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

  auto signing = SigningOptionsFrom(*args, common::SignedKind::kLauncherUpdate);
  if (!signing) {
    return UsageError("launcher-manifest", signing.error().message(), kLauncherManifestUsage);
  }
  std::optional<common::PrivateKey> key;
  if (auto key_path = args->Get("key")) {
    auto read = ReadPrivateKeyFile(*key_path);
    if (!read) {
      PrintErr(read.error().message() + "\n");
      return 2;
    }
    key = *read;
  }

  auto manifest = common::MakeLauncherUpdateManifest(
      *exe, *version, *file_url, common::FormatLogTimestamp(common::os::NowLocal()));
  if (!manifest) {
    PrintErr(manifest.error().message() + "\n");
    return 2;
  }
  std::string document = common::LauncherUpdateManifestToJson(*manifest).dump(2) + "\n";
  if (key) {
    auto signed_doc = SignForPublishing(*key, document, *signing, common::UtcNow());
    if (!signed_doc) {
      PrintErr(signed_doc.error().message() + "\n");
      return 2;
    }
    PrintErr(DescribeSigned(signed_doc->facts) + "\n");
    document = std::move(signed_doc->text);
  }
  PrintOut(document);
  return 0;
}

}  // namespace tool
