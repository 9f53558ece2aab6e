// brightfold-tool key generate | sign | verify-signature
//
// The operator's half of signed updates. The private key is made and used
// on the operator's machine only; the CMS host receives documents and their
// ".sig" files, never the key.

#include <string>
#include <vector>

#include "args.h"
#include "commands.h"
#include "common/base/signature.h"
#include "common/os/file.h"

namespace tool {
namespace {

constexpr const char* kKeyUsage = "usage: brightfold-tool key generate --out KEY\n";
constexpr const char* kSignUsage = "usage: brightfold-tool sign FILE --key KEY\n";
constexpr const char* kVerifyUsage =
    "usage: brightfold-tool verify-signature FILE --public-key TEXT [--signature SIG]\n";

int Failure(const std::string& message) {
  PrintErr(message + "\n");
  return 2;
}

int Generate(const Args& args) {
  auto out = args.Get("out");
  if (!out) return UsageError("key", "generate needs --out", kKeyUsage);
  auto key = common::GeneratePrivateKey();
  if (!key) return Failure(key.error().message());
  auto file = common::os::File::CreatePrivate(*out);
  if (!file) return Failure(file.error().message());
  if (auto st = file->Write(common::FormatPrivateKey(*key) + "\n"); !st) {
    return Failure(st.error().message());
  }
  if (auto st = file->Close(); !st) return Failure(st.error().message());
  // Standard output holds the public key alone, for scripts; the rest is for
  // the operator.
  PrintErr("private key written to " + *out + " (keep it offline); public key:\n");
  PrintOut(common::FormatPublicKey(common::PublicKeyOf(*key)) + "\n");
  return 0;
}

}  // namespace

int RunKeyCommand(const std::vector<std::string>& argv) {
  if (WantsHelp(argv)) return PrintUsage(kKeyUsage);
  if (argv.empty()) return UsageError("key", "missing subcommand", kKeyUsage);
  if (argv[0] != "generate") {
    return UsageError("key", "unknown subcommand \"" + argv[0] + "\"", kKeyUsage);
  }
  auto args = ParseArgs(std::vector<std::string>(argv.begin() + 1, argv.end()), {"out"}, {});
  if (!args) return UsageError("key", args.error().message(), kKeyUsage);
  if (!args->positional.empty()) {
    return UsageError("key", "unexpected \"" + args->positional[0] + "\"", kKeyUsage);
  }
  return Generate(*args);
}

int RunSignCommand(const std::vector<std::string>& argv) {
  if (WantsHelp(argv)) return PrintUsage(kSignUsage);
  auto args = ParseArgs(argv, {"key"}, {});
  if (!args) return UsageError("sign", args.error().message(), kSignUsage);
  auto key_path = args->Get("key");
  if (args->positional.size() != 1 || !key_path) {
    return UsageError("sign", "needs one FILE and --key", kSignUsage);
  }
  const std::string& path = args->positional[0];
  auto key_text = common::os::ReadFile(*key_path);
  if (!key_text) return Failure(key_text.error().message());
  auto key = common::ParsePrivateKey(*key_text);
  if (!key) return Failure(*key_path + ": clave privada inválida: " + key.error().message());
  auto document = common::os::ReadFile(path);
  if (!document) return Failure(document.error().message());
  auto signature = common::SignDocument(*key, *document);
  if (!signature) return Failure(signature.error().message());
  const std::string sig_path = path + std::string(common::kSignatureSuffix);
  if (auto st = common::os::WriteFileAtomic(sig_path, common::FormatSignature(*signature) + "\n");
      !st) {
    return Failure(st.error().message());
  }
  PrintOut("wrote " + sig_path + "\n");
  return 0;
}

int RunVerifySignatureCommand(const std::vector<std::string>& argv) {
  if (WantsHelp(argv)) return PrintUsage(kVerifyUsage);
  auto args = ParseArgs(argv, {"public-key", "signature"}, {});
  if (!args) return UsageError("verify-signature", args.error().message(), kVerifyUsage);
  auto key_text = args->Get("public-key");
  if (args->positional.size() != 1 || !key_text) {
    return UsageError("verify-signature", "needs one FILE and --public-key", kVerifyUsage);
  }
  const std::string& path = args->positional[0];
  auto key = common::ParsePublicKey(*key_text);
  if (!key) return Failure("clave pública inválida: " + key.error().message());
  auto document = common::os::ReadFile(path);
  if (!document) return Failure(document.error().message());
  auto sig_text = common::os::ReadFile(
      args->Get("signature").value_or(path + std::string(common::kSignatureSuffix)));
  if (!sig_text) return Failure(sig_text.error().message());
  auto signature = common::ParseSignature(*sig_text);
  if (!signature) {
    PrintErr(signature.error().message() + "\n");
    return 1;
  }
  if (!common::VerifyDocument(*key, *document, *signature)) {
    PrintErr("firma inválida: " + path + " no está firmado por esa clave\n");
    return 1;
  }
  PrintOut("signature valid: " + path + "\n");
  return 0;
}

}  // namespace tool
