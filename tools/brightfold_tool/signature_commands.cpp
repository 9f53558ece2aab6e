// brightfold-tool key generate | sign | verify-signature
//
// The operator's half of signed updates. The private key is made and used
// on the operator's machine only; the CMS host receives signed documents,
// never the key.

#include <string>
#include <vector>

#include "args.h"
#include "commands.h"
#include "common/base/signature.h"
#include "common/base/signed_document.h"
#include "common/os/file.h"
#include "signing.h"

namespace tool {
namespace {

constexpr const char* kKeyUsage = "usage: brightfold-tool key generate --out KEY\n";
constexpr const char* kSignUsage =
    "usage: brightfold-tool sign FILE --key KEY [--key KEY...] --kind patch-manifest|launcher-update\n"
    "                            [--sequence N] [--expires YYYY-MM-DDTHH:MM:SSZ | --valid-days D]\n"
    "                            [--out FILE] [--resign]\n"
    "FILE is rewritten signed (or --out is written). Defaults: the sequence is the signing\n"
    "time as YYYYMMDDHHMMSS (UTC), the document expires 30 days after signing.\n"
    "With several --key the document carries a signature by each: a launcher holding any of\n"
    "the keys takes it, and launchers of builds from before several keys read the first one's.\n";
constexpr const char* kVerifySignatureUsage =
    "usage: brightfold-tool verify-signature FILE --public-key TEXT\n"
    "                                        [--kind patch-manifest|launcher-update]\n"
    "exit status: 0 valid and not expired (of that kind), 1 refused, 2 error\n";

// Returns 2, the status verify-signature's usage gives for an error. Key and sign errors return it
// as well.
int Failure(const std::string& message) {
  PrintErr(message + "\n");
  return 2;
}

int Generate(const Args& args) {
  auto out = args.Get("out");
  if (!out) return UsageError("key", "generate needs --out", kKeyUsage);
  // The key is made before the file is created, so a failure to generate it leaves no file behind.
  auto key = common::GeneratePrivateKey();
  if (!key) return Failure(key.error().message());
  auto file = common::os::File::CreatePrivate(*out);
  if (!file) return Failure(file.error().message());
  if (auto st = file->Write(common::FormatPrivateKey(*key) + "\n"); !st) {
    return Failure(st.error().message());
  }
  // Close's status is checked too: the public key is printed only after the file has been written
  // and closed without error.
  if (auto st = file->Close(); !st) return Failure(st.error().message());
  // Standard output holds the public key alone, for scripts; the rest is for
  // the operator.
  PrintErr("private key written to " + *out + " (keep it offline); public key:\n");
  // The public key is derived from the private key just made, so nothing but the key file has to
  // be kept.
  PrintOut(common::FormatPublicKey(common::PublicKeyOf(*key)) + "\n");
  return 0;
}

}  // namespace

int RunKeyCommand(const std::vector<std::string>& argv) {
  if (WantsHelp(argv)) return PrintUsage(kKeyUsage);
  // Only "generate" is a subcommand. An empty argument list is refused before argv[0] is read.
  if (argv.empty()) return UsageError("key", "missing subcommand", kKeyUsage);
  if (argv[0] != "generate") {
    return UsageError("key", "unknown subcommand \"" + argv[0] + "\"", kKeyUsage);
  }
  // The options after "generate" take only --out as a value and accept no flags.
  auto args = ParseArgs(std::vector<std::string>(argv.begin() + 1, argv.end()), {"out"}, {});
  if (!args) return UsageError("key", args.error().message(), kKeyUsage);
  if (!args->positional.empty()) {
    return UsageError("key", "unexpected \"" + args->positional[0] + "\"", kKeyUsage);
  }
  return Generate(*args);
}

int RunSignCommand(const std::vector<std::string>& argv) {
  if (WantsHelp(argv)) return PrintUsage(kSignUsage);
  std::set<std::string> options = SigningValueOptions();
  options.insert({"key", "kind", "out"});
  auto args = ParseArgs(argv, options, {"resign"});
  if (!args) return UsageError("sign", args.error().message(), kSignUsage);
  auto kind_name = args->Get("kind");
  // FILE, --key and --kind are checked together, and the usage text is printed if any of them is
  // missing.
  if (args->positional.size() != 1 || !args->Get("key") || !kind_name) {
    return UsageError("sign", "needs one FILE, --key and --kind", kSignUsage);
  }
  auto kind = common::ParseSignedKind(*kind_name);
  if (!kind) return UsageError("sign", "unknown --kind \"" + *kind_name + "\"", kSignUsage);
  auto signing = SigningOptionsFrom(*args, *kind);
  if (!signing) return UsageError("sign", signing.error().message(), kSignUsage);
  // resign is a flag, not a value option, so it is set on the options after they have been parsed.
  signing->resign = args->Has("resign");

  const std::string& path = args->positional[0];
  auto keys = SigningKeysFrom(*args);
  if (!keys) return Failure(keys.error().message());
  auto document = common::os::ReadFile(path);
  if (!document) return Failure(document.error().message());
  // The signing time is passed in because the defaults depend on it: per the usage, the sequence
  // is that time and the expiry is 30 days after it.
  auto signed_doc = SignForPublishing(*keys, *document, *signing, common::UtcNow());
  if (!signed_doc) return Failure(path + ": " + signed_doc.error().message());
  // Without --out, the input file itself is rewritten, through an atomic write.
  const std::string out = args->Get("out").value_or(path);
  if (auto st = common::os::WriteFileAtomic(out, signed_doc->text); !st) {
    return Failure(st.error().message());
  }
  PrintOut("wrote " + out + " (" + DescribeSigned(signed_doc->facts) + ")\n");
  // The detached form is refused by launchers now; a stale one on the host
  // only misleads.
  if (common::os::Exists(path + std::string(common::kSignatureSuffix))) {
    PrintErr("note: " + path + std::string(common::kSignatureSuffix) +
             " is of the old detached form, which launchers no longer read; remove it\n");
  }
  return 0;
}

int RunVerifySignatureCommand(const std::vector<std::string>& argv) {
  if (WantsHelp(argv)) return PrintUsage(kVerifySignatureUsage);
  auto args = ParseArgs(argv, {"public-key", "kind"}, {});
  if (!args) return UsageError("verify-signature", args.error().message(), kVerifySignatureUsage);
  auto key_text = args->Get("public-key");
  if (args->positional.size() != 1 || !key_text) {
    return UsageError("verify-signature", "needs one FILE and --public-key", kVerifySignatureUsage);
  }
  // Without --kind, kind stays empty and a signed document of any kind is accepted.
  std::optional<common::SignedKind> kind;
  if (auto name = args->Get("kind")) {
    kind = common::ParseSignedKind(*name);
    if (!kind) {
      return UsageError("verify-signature", "unknown --kind \"" + *name + "\"", kVerifySignatureUsage);
    }
  }
  const std::string& path = args->positional[0];
  auto key = common::ParsePublicKey(*key_text);
  if (!key) return Failure("clave pública inválida: " + key.error().message());
  auto document = common::os::ReadFile(path);
  if (!document) return Failure(document.error().message());
  // A signature that does not open with the key counts as refused (exit 1), not as an error (exit
  // 2).
  auto facts = common::OpenSignedDocument(*document, *key);
  if (!facts) {
    PrintErr(path + ": " + facts.error().message() + "\n");
    return 1;
  }
  // The signed facts are printed before the kind and expiry rules run, so a document refused by
  // those rules still shows its facts.
  PrintOut("signature valid: " + path +
           "\nkind: " + std::string(common::SignedKindName(facts->kind)) +
           "\nsequence: " + std::to_string(facts->sequence) +
           "\nexpires: " + common::FormatUtcTime(facts->expires) + "\n");
  // The launcher's rules that need no stored state.
  common::Status st = kind ? common::CheckSignedKind(*facts, *kind) : common::Status();
  // Expiry is checked only once the kind has passed, so a document of the wrong kind reports only
  // the kind error.
  if (st) st = common::CheckSignedExpiry(*facts, common::UtcNow());
  if (!st) {
    PrintErr(path + ": " + st.error().message() + "\n");
    return 1;
  }
  return 0;
}

}  // namespace tool
