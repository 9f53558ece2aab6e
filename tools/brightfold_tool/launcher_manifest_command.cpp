// brightfold-tool launcher-manifest --exe PATH --version V --file-url URL
//                                   [--allow-default-config] [--key KEY [signing options]]
//
// Prints the launcher update manifest for a launcher build, after the same
// checks the launcher applies to what it downloads, so a published update is
// one the launchers in the field will accept; with --key, signed as a
// launcher-update document. Embed the configuration first: the manifest
// describes the file byte for byte.
//
// The build is judged by its bytes, for either platform: its label must be
// the version it was built as (launchers judge an update by its label alone,
// and after the hand-over run as what the build really is), and it must
// carry a valid embedded configuration unless the operator says the defaults
// are meant.

#include <string>
#include <vector>

#include "args.h"
#include "commands.h"
#include "common/base/format.h"
#include "common/base/json.h"
#include "common/base/version.h"
#include "common/config/config.h"
#include "common/config/log_line.h"
#include "common/os/file.h"
#include "common/selfupdate/launcher_build.h"
#include "common/selfupdate/update_manifest.h"
#include "signing.h"

namespace tool {
namespace {

constexpr const char* kLauncherManifestUsage =
    "usage: brightfold-tool launcher-manifest --exe PATH --version V --file-url URL\n"
    "                                         [--allow-default-config]\n"
    "                                         [--key KEY [--key KEY...] [--sequence N]\n"
    "                                          [--expires YYYY-MM-DDTHH:MM:SSZ | --valid-days D]]\n"
    "the build (Windows or Linux) must be version V and carry a valid embedded configuration;\n"
    "--allow-default-config takes a build without one (its launchers use the defaults or\n"
    "BrightfoldLauncher.json beside them)\n"
    "with --key the manifest is printed signed as a launcher-update (see sign --help)\n";

int Refuse(const std::string& message) {
  PrintErr("brightfold-tool launcher-manifest: " + message + "\n");
  return 2;
}

// What the build is, on one line for standard error.
std::string DescribeBuild(common::ExecutableKind kind, const std::string& version,
                          const common::PortableConfig& embedded) {
  return common::Sprintf("build: %s, version %s, %s", common::ExecutableKindName(kind), version,
                         embedded.found ? "api_url " + embedded.config.APIURL
                                        : std::string("no embedded configuration"));
}

}  // namespace

int RunLauncherManifestCommand(const std::vector<std::string>& argv) {
  if (WantsHelp(argv)) return PrintUsage(kLauncherManifestUsage);
  std::set<std::string> options = SigningValueOptions();
  options.insert({"exe", "version", "file-url", "key"});
  auto args = ParseArgs(argv, options, {"allow-default-config"});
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
  auto keys = SigningKeysFrom(*args);
  if (!keys) {
    PrintErr(keys.error().message() + "\n");
    return 2;
  }

  // One reading of the file: what is checked is what the manifest describes.
  auto build = common::os::ReadFile(*exe);
  if (!build) {
    PrintErr(build.error().message() + "\n");
    return 2;
  }
  const common::ExecutableKind kind = common::DetectExecutableKind(*build);
  if (kind == common::ExecutableKind::kNone) {
    return Refuse(*exe + " is not a launcher executable (neither a Windows PE nor a Linux ELF "
                  "program)");
  }
  const std::optional<std::string> built_as = common::LauncherBuildVersion(*build);
  if (!built_as) {
    return Refuse(*exe + " is not a launcher executable: it carries no launcher version");
  }
  auto manifest = common::DescribeLauncherBuild(
      *build, *version, *file_url, common::FormatLogTimestamp(common::os::NowLocal()));
  if (!manifest) {
    PrintErr(manifest.error().message() + "\n");
    return 2;
  }
  // The launcher's own comparison decides whether an update is newer.
  if (common::CompareLauncherVersions(manifest->Version, *built_as) != 0) {
    return Refuse(common::Sprintf(
        "%s is launcher %s, not %s: launchers judge an update by its label, so they would "
        "install it as %s and then run as %s",
        *exe, *built_as, manifest->Version, manifest->Version, *built_as));
  }
  const common::PortableConfig embedded = common::DecodeConfigTrailer(*build);
  if (embedded.present && embedded.error) {
    return Refuse(*exe + " carries an embedded configuration the launcher refuses: " +
                  embedded.error->message());
  }
  if (!embedded.found && !args->Has("allow-default-config")) {
    return Refuse(*exe + " carries no embedded configuration: its launchers would use "
                  "BrightfoldLauncher.json beside them or the defaults (api_url " +
                  common::DefaultConfig().APIURL +
                  "); embed one with config embed, or add --allow-default-config");
  }
  PrintErr(DescribeBuild(kind, *built_as, embedded) + "\n");

  std::string document = common::EncodeJson(*manifest).dump(2) + "\n";
  if (!keys->empty()) {
    auto signed_doc = SignForPublishing(*keys, document, *signing, common::UtcNow());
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
