// brightfold-tool: what server operators and support run to inspect and
// prepare a launcher installation.

#include <string>
#include <vector>

#include "commands.h"
#include "args.h"
#include "common/base/version.h"
#include "common/os/args.h"
#include "common/os/dll_search.h"

namespace {

// Top-level help. It goes to standard output for --help, -h or help, and to standard error with
// exit code 2 when the command word is missing or unknown.
constexpr const char* kUsage =
    "usage: brightfold-tool <command> [options]\n"
    "       brightfold-tool <command> --help | --version\n"
    "\n"
    "commands:\n"
    "  config show [--exe PATH] [--file PATH]   effective launcher configuration as JSON\n"
    "  config embed --exe PATH --json FILE      append (or replace) the configuration trailer\n"
    "  config strip --exe PATH                  remove the configuration trailer\n"
    "  cms check [--config FILE] [--exe PATH] [--launcher-version V] [--manifests [--deep]]\n"
    "            [--public-key TEXT] [--json]   what launchers will see and decide: payload,\n"
    "                                           access, play verdict, published manifests\n"
    "  manifest DIR --version V [--generated-at TEXT] [--block-index [--block-size B]\n"
    "           [--block-index-min B]] [--key KEY ...]\n"
    "                                           patch manifest (JSON) of every file below DIR,\n"
    "                                           and block indexes beside its large files\n"
    "  verify DIR --manifest FILE|URL [--api URL] [--public-key TEXT] [--min-sequence N]\n"
    "         [--cache FILE]                    list the files of DIR that differ from the manifest\n"
    "  sync DIR --manifest FILE|URL --files-base URL [--api URL] [--public-key TEXT]\n"
    "       [--min-sequence N] [--connections N]\n"
    "                                           download and put in place every file that differs\n"
    "  publish CLIENT_DIR OUT_DIR --version V [--key KEY ...] [--block-index ...] [--replace]\n"
    "                                           static tree to upload: signed manifest and files\n"
    "  launcher-manifest --exe PATH --version V --file-url URL [--allow-default-config]\n"
    "       [--key KEY ...]                     launcher update manifest for a build of version V\n"
    "                                           with its configuration embedded\n"
    "  launcher-info FILE                       a launcher build's kind, version and embedded\n"
    "                                           configuration, read without running it\n"
    "  preview --payload FILE|--api URL --out FRAME.png [--overlay] [--list] [--hover NAME]\n"
    "          [--gate pending|ready|blocked] [--progress P] [--message TEXT] [--screen WxH]\n"
    "          [--fit WxH] [--dpi N]            render the launcher's frame for that content\n"
    "                                           (--fit: as the window shows it on that screen)\n"
    "  key generate --out KEY                   new signing key pair: private key file (0600),\n"
    "                                           public key printed (update_public_key)\n"
    "  sign FILE --key KEY --kind KIND [--sequence N] [--expires T|--valid-days D]\n"
    "       [--out FILE] [--resign]             sign FILE (KIND: patch-manifest, launcher-update)\n"
    "  verify-signature FILE --public-key TEXT [--kind KIND]\n"
    "                                           check FILE's signature; print kind, sequence, expiry\n";

// Pairs a command word with the function that runs that family. The function receives only the
// words after the family name, and its return value becomes the process exit code.
struct Family {
  const char* name;
  int (*run)(const std::vector<std::string>& args);
};

// main searches this table in order for an exact match on the first word, and only the first match
// runs, so names must stay distinct. A new family needs an entry here and a line in kUsage.
constexpr Family kFamilies[] = {
    {"config", tool::RunConfigCommand},
    {"cms", tool::RunCmsCommand},
    {"manifest", tool::RunManifestCommand},
    {"verify", tool::RunVerifyCommand},
    {"sync", tool::RunSyncCommand},
    {"publish", tool::RunPublishCommand},
    {"launcher-manifest", tool::RunLauncherManifestCommand},
    {"launcher-info", tool::RunLauncherInfoCommand},
    {"preview", tool::RunPreviewCommand},
    {"key", tool::RunKeyCommand},
    {"sign", tool::RunSignCommand},
    {"verify-signature", tool::RunVerifySignatureCommand},
};

}  // namespace

int main(int argc, char** argv) {
  // Called before any other work, so whatever it sets up is already in place for every command.
  common::os::LoadDllsFromSystemFolderOnly();
  // The result holds only the words after the program name, because args[0] is treated as the
  // command word below.
  std::vector<std::string> args = common::os::CommandLineArgs(argc, argv);
  // With no words at all, the usage goes to standard error, and 2 marks a usage error, as it does
  // for an unknown command.
  if (args.empty()) {
    tool::PrintErr(kUsage);
    return 2;
  }
  // Help is recognised here only as the first word; --help after a family name is left to that
  // family.
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") return tool::PrintUsage(kUsage);
  // The tool reports the launcher version constant rather than a number of its own.
  if (args[0] == "--version") {
    tool::PrintOut("brightfold-tool " + std::string(common::LauncherVersion) + "\n");
    return 0;
  }
  // Linear search; the matching family gets a copy of the remaining words. For example, "config
  // show --exe a" passes {show, --exe, a} to RunConfigCommand.
  for (const Family& f : kFamilies) {
    if (args[0] == f.name) return f.run(std::vector<std::string>(args.begin() + 1, args.end()));
  }
  // Any first word that matches no family ends here: the word is quoted, then the full usage
  // follows on standard error.
  tool::PrintErr("brightfold-tool: unknown command \"" + args[0] + "\"\n" + kUsage);
  return 2;
}
