// brightfold-tool key generate | sign | verify-signature, run as the
// operator runs them, and the public key embedded with config embed.

#include <gtest/gtest.h>

#include <chrono>

#include "common/base/json.h"
#include "common/base/signature.h"
#include "common/base/signed_document.h"
#include "common/base/text.h"
#include "common/config/config.h"
#include "common/os/file.h"
#include "support/contains.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using testing_support::LauncherProgram;
using testing_support::NextLauncherProgram;
using testing_support::ReadAll;
using testing_support::RunResult;
using testing_support::RunTool;
using testing_support::TempDir;

// A minimal unsigned patch manifest. Tests compare files against it byte for byte, final newline
// included.
constexpr char kPatchManifest[] =
    "{\n  \"schema\": 1,\n  \"version\": \"2026.12.2\",\n  \"files\": []\n}\n";

using testing_support::Contains;

// A key pair made by the tool: the private key file and the public key text.
struct ToolKey {
  // Path of the private key file the tool wrote.
  std::string file;
  // The public key as printed on standard output, with surrounding whitespace trimmed.
  std::string public_text;
};

// Runs key generate into dir/name. A failed run is recorded with EXPECT, which does not stop the
// calling test.
ToolKey GenerateKey(const TempDir& dir, const std::string& name) {
  const std::string file = dir.File(name);
  RunResult r = RunTool({"key", "generate", "--out", file});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return {file, std::string(common::TrimSpace(r.out))};
}

TEST(SignatureCommandsTest, GenerateSignVerifyAndEmbed) {
  TempDir dir;
  const std::string key_file = dir.File("operator.key");
  RunResult generated = RunTool({"key", "generate", "--out", key_file});
  ASSERT_EQ(generated.exit_code, 0) << generated.err;
  auto public_key = common::ParsePublicKey(generated.out);
  ASSERT_TRUE(public_key) << generated.out;
  auto private_key = common::ParsePrivateKey(ReadAll(key_file));
  ASSERT_TRUE(private_key) << private_key.error().message();
  // The private key in the file and the printed public key belong together: the public point
  // derived from one equals the other's.
  EXPECT_EQ(common::PublicKeyOf(*private_key).point, public_key->point);
  // The secret stays in its file.
  const std::string secret = common::FormatPrivateKey(*private_key);
  // The last 44 characters of the formatted private key appear on neither stream, so the secret
  // shows up only in its file.
  EXPECT_EQ(generated.out.find(secret.substr(secret.size() - 44)), std::string::npos);
  EXPECT_EQ(generated.err.find(secret.substr(secret.size() - 44)), std::string::npos);

  // An existing key is never written over.
  RunResult again = RunTool({"key", "generate", "--out", key_file});
  // A second generate to the same path is refused with exit 2, and the file keeps the first key,
  // newline included.
  EXPECT_EQ(again.exit_code, 2);
  EXPECT_EQ(ReadAll(key_file), secret + "\n");

  // Signed in place with the defaults: the time as the sequence, 30 days.
  const std::string document = dir.Write("manifest.json", kPatchManifest);
  // before and after bracket the run, so the sequence (a time number) and the 30-day expiry must
  // fall between the values derived from them.
  const common::UtcTime before = common::UtcNow();
  RunResult signed_ = RunTool({"sign", document, "--key", key_file, "--kind", "patch-manifest"});
  const common::UtcTime after = common::UtcNow();
  ASSERT_EQ(signed_.exit_code, 0) << signed_.err;
  auto facts = common::OpenSignedDocument(ReadAll(document), *public_key);
  ASSERT_TRUE(facts) << facts.error().message();
  EXPECT_EQ(facts->kind, common::SignedKind::kPatchManifest);
  EXPECT_GE(facts->sequence, common::UtcTimeNumber(before));
  EXPECT_LE(facts->sequence, common::UtcTimeNumber(after));
  EXPECT_GE(facts->expires, before + std::chrono::days(30));
  EXPECT_LE(facts->expires, after + std::chrono::days(30));
  // The summary line reports the same sequence and expiry that the signed document carries.
  EXPECT_EQ(signed_.out, "wrote " + document + " (signed patch-manifest, sequence " +
                             std::to_string(facts->sequence) + ", expires " +
                             common::FormatUtcTime(facts->expires) + ")\n");

  const std::string key_text(common::TrimSpace(generated.out));
  RunResult verified = RunTool({"verify-signature", document, "--public-key", key_text,
                                "--kind", "patch-manifest"});
  EXPECT_EQ(verified.exit_code, 0) << verified.err;
  EXPECT_EQ(verified.out, "signature valid: " + document + "\nkind: patch-manifest\nsequence: " +
                              std::to_string(facts->sequence) + "\nexpires: " +
                              common::FormatUtcTime(facts->expires) + "\n");
  // A valid signature of the wrong kind fails with exit 1, and the message names both kinds.
  RunResult other_kind = RunTool({"verify-signature", document, "--public-key", key_text,
                                  "--kind", "launcher-update"});
  EXPECT_EQ(other_kind.exit_code, 1);
  EXPECT_EQ(other_kind.err,
            document + ": el documento firmado es un patch-manifest, no un launcher-update\n");
  // Inserting one space at offset 2, just after "{\n", changes no JSON value but still breaks the
  // signature.
  dir.Write("manifest.json", ReadAll(document).insert(2, " "));
  // Without --kind, the signature is still checked.
  RunResult changed = RunTool({"verify-signature", document, "--public-key", key_text});
  EXPECT_EQ(changed.exit_code, 1);
  EXPECT_TRUE(Contains(changed.err, "firma inválida")) << changed.err;

  // The printed key is what config embed takes as update_public_key.
  const std::string exe = dir.Write("BrightfoldLauncher.exe", ReadAll(LauncherProgram()));
  common::json::Value config = {{"api_url", "https://realm.test/api/v1/launcher"},
                                {"update_public_key", key_text}};
  ASSERT_EQ(RunTool({"config", "embed", "--exe", exe, "--json",
                     dir.Write("cfg.json", config.dump())})
                .exit_code,
            0);
  auto shown = common::json::Parse(RunTool({"config", "show", "--exe", exe}).out);
  ASSERT_TRUE(shown);
  // The printed public key is taken verbatim as update_public_key.
  EXPECT_EQ((*shown)["config"]["update_public_key"], key_text);
}

// Signing again, to another file, with a sequence and expiry of one's own;
// what verify-signature refuses although the signature holds.
TEST(SignatureCommandsTest, SignsAgainWithGivenFactsAndVerifiesAsTheLauncherWould) {
  TempDir dir;
  const ToolKey key = GenerateKey(dir, "operator.key");
  const std::string document = dir.Write("manifest.json", kPatchManifest);
  const std::string out = dir.File("signed.json");
  // --out writes the signed copy elsewhere, so the source document stays unsigned.
  RunResult r = RunTool({"sign", document, "--key", key.file, "--kind", "patch-manifest",
                         "--sequence", "7", "--expires", "2099-01-01T00:00:00Z", "--out", out});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(ReadAll(document), kPatchManifest);
  auto public_key = common::ParsePublicKey(key.public_text).value();
  // Sequence 7 and the given expiry are exactly what the signed copy carries.
  EXPECT_EQ(common::OpenSignedDocument(ReadAll(out), public_key).value(),
            (common::SignedFacts{common::SignedKind::kPatchManifest, 7,
                                 common::ParseUtcTime("2099-01-01T00:00:00Z").value()}));

  // --resign signs an already signed file again in place, here with sequence 8 and a two-day
  // validity.
  r = RunTool({"sign", out, "--key", key.file, "--kind", "patch-manifest", "--sequence", "8",
               "--valid-days", "2", "--resign"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto facts = common::OpenSignedDocument(ReadAll(out), public_key).value();
  EXPECT_EQ(facts.sequence, 8);
  // The new expiry falls within two days of now.
  EXPECT_LE(facts.expires, common::UtcNow() + std::chrono::days(2));
  // Removing the signed members gives back the original text byte for byte.
  EXPECT_EQ(common::RemoveSignedMembers(ReadAll(out)).value(), kPatchManifest);

  // A signature that holds on a document the launcher would still refuse.
  const std::string expired = dir.Write(
      "expired.json",
      common::SignDocumentAs(common::ParsePrivateKey(ReadAll(key.file)).value(), kPatchManifest,
                             {common::SignedKind::kPatchManifest, 9, common::UtcNow() - 1s})
          .value());
  // The expired document is built with SignDocumentAs and an expiry one second ago, because the
  // sign command refuses past expiries. Both files are refused with exit 1, and the expired case
  // checks only the prefix since the date follows it.
  const struct {
    std::string file;
    std::string err;
  } refused[] = {
      {expired, expired + ": el documento firmado caducó el "},
      {document, document + ": " + std::string(common::kNoEmbeddedSignatureMessage) + "\n"},
  };
  for (const auto& c : refused) {
    RunResult v = RunTool({"verify-signature", c.file, "--public-key", key.public_text});
    EXPECT_EQ(v.exit_code, 1) << c.file;
    EXPECT_TRUE(v.err.starts_with(c.err)) << v.err;
  }
}

TEST(SignatureCommandsTest, SignRefusesWhatLaunchersWouldNotTakeAndLeavesTheFile) {
  TempDir dir;
  const ToolKey key = GenerateKey(dir, "operator.key");
  // A key file whose text does not parse as a private key.
  const std::string not_a_key = dir.Write("not.key", "ecdsa-p256-private:AAAA\n");
  const std::string plain = dir.Write("plain.json", kPatchManifest);
  const std::string signed_doc = dir.Write("signed.json", kPatchManifest);
  // signed_doc is signed once with sequence 50, the value the resign case must not go below.
  ASSERT_EQ(RunTool({"sign", signed_doc, "--key", key.file, "--kind", "patch-manifest",
                     "--sequence", "50"})
                .exit_code,
            0);
  // Kept to check that no refused run changed the signed file.
  const std::string signed_text = ReadAll(signed_doc);
  const struct {
    const char* name;
    std::string file;
    std::vector<std::string> options;
    int exit_code;
    std::string err_part;
  } cases[] = {
      {"already signed", signed_doc, {"--kind", "patch-manifest"}, 2,
       "the document is already signed (signed patch-manifest, sequence 50, expires "},
      {"signed again lower", signed_doc,
       {"--kind", "patch-manifest", "--resign", "--sequence", "49"}, 2,
       "sequence 49 is lower than the 50 the document carried"},
      {"the other kind", plain, {"--kind", "launcher-update"}, 2,
       "the document is not a launcher-update the launcher accepts: launcher update"},
      {"an expiry in the past", plain,
       {"--kind", "patch-manifest", "--expires", "2020-01-01T00:00:00Z"}, 2,
       "the expiry 2020-01-01T00:00:00Z is not in the future"},
      {"no kind", plain, {}, 2, "needs one FILE, --key and --kind"},
      {"an unknown kind", plain, {"--kind", "payload"}, 2, "unknown --kind \"payload\""},
      {"a sequence that is no number", plain, {"--kind", "patch-manifest", "--sequence", "7x"}, 2,
       "--sequence \"7x\" is not a whole number of 1 or more"},
      {"sequence 0", plain, {"--kind", "patch-manifest", "--sequence", "0"}, 2,
       "--sequence \"0\" is not a whole number of 1 or more"},
      {"both expiry options", plain,
       {"--kind", "patch-manifest", "--valid-days", "3", "--expires", "2099-01-01T00:00:00Z"}, 2,
       "--expires and --valid-days exclude each other"},
      {"no days", plain, {"--kind", "patch-manifest", "--valid-days", "0"}, 2,
       "--valid-days \"0\" is not a number of days from 1 to 3650"},
      {"an expiry in another form", plain, {"--kind", "patch-manifest", "--expires", "2099-01-01"},
       2, "--expires \"2099-01-01\" is not a time YYYY-MM-DDTHH:MM:SSZ"},
      {"the same key twice", plain, {"--kind", "patch-manifest", "--key", key.file}, 2,
       "firma más de una vez"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // --key key.file always comes first, so the last case's extra --key names the same key twice.
    std::vector<std::string> args = {"sign", c.file, "--key", key.file};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult r = RunTool(args);
    // Every case exits with 2 and has its reason on standard error.
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_TRUE(Contains(r.err, c.err_part)) << r.err;
  }
  // No refused run modified either file.
  EXPECT_EQ(ReadAll(plain), kPatchManifest);
  EXPECT_EQ(ReadAll(signed_doc), signed_text);

  // An unparsable private key is refused with exit 2, and the file is left unsigned.
  RunResult sign = RunTool({"sign", plain, "--key", not_a_key, "--kind", "patch-manifest"});
  EXPECT_EQ(sign.exit_code, 2);
  EXPECT_TRUE(Contains(sign.err, "clave privada inválida")) << sign.err;
  EXPECT_EQ(ReadAll(plain), kPatchManifest);
  // A malformed public key gives exit 2, while a signature that fails to verify gives exit 1.
  RunResult verify = RunTool({"verify-signature", plain, "--public-key", "ecdsa-p256:AAAA"});
  EXPECT_EQ(verify.exit_code, 2);
  EXPECT_TRUE(Contains(verify.err, "clave pública inválida")) << verify.err;
}

// What the generators print with --key is signed as its kind.
TEST(SignatureCommandsTest, ManifestCommandsSignWhatTheyPrint) {
  TempDir dir;
  const ToolKey key = GenerateKey(dir, "operator.key");
  const auto public_key = common::ParsePublicKey(key.public_text).value();
  dir.Write("client/Readme.txt", "hola\n");
  // A launcher executable with an embedded config naming an api_url, for launcher-manifest to read
  // through --exe.
  const std::string launcher = dir.Write(
      "BrightfoldLauncher.exe",
      ReadAll(NextLauncherProgram()) +
          common::EncodeConfigTrailer(R"({"api_url": "https://realm.test/api/v1/launcher"})"));
  const struct {
    std::vector<std::string> args;
    common::SignedKind kind;
  } cases[] = {
      {{"manifest", dir.File("client"), "--version", "1.0", "--key", key.file, "--sequence", "3"},
       common::SignedKind::kPatchManifest},
      {{"launcher-manifest", "--exe", launcher, "--version", "1.4.0", "--file-url",
        "https://cdn.realm.test/l.exe", "--key", key.file, "--sequence", "3"},
       common::SignedKind::kLauncherUpdate},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    RunResult r = RunTool(c.args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Both commands print the signed document on standard output and report its kind, sequence and
    // expiry on standard error.
    auto facts = common::OpenSignedDocument(r.out, public_key);
    ASSERT_TRUE(facts) << facts.error().message() << "\n" << r.out;
    EXPECT_EQ(facts->kind, c.kind);
    EXPECT_EQ(facts->sequence, 3);
    EXPECT_TRUE(Contains(r.err, "signed " + std::string(common::SignedKindName(c.kind)) +
                                    ", sequence 3, expires "))
        << r.err;
  }
}

// Every command that signs takes --key more than once: what it writes carries
// a signature by each key, and a launcher holding either key alone takes it.
TEST(SignatureCommandsTest, EveryCommandThatSignsTakesSeveralKeys) {
  TempDir dir;
  // Two independent keys; each one alone must open everything the commands below write.
  const ToolKey old_key = GenerateKey(dir, "realm-signing.key");
  const ToolKey new_key = GenerateKey(dir, "realm-signing-2.key");
  dir.Write("client/Readme.txt", "hola\n");
  const std::string launcher = dir.Write(
      "BrightfoldLauncher.exe",
      ReadAll(NextLauncherProgram()) +
          common::EncodeConfigTrailer(R"({"api_url": "https://realm.test/api/v1/launcher"})"));
  const std::string document = dir.Write("manifest.json", kPatchManifest);
  // Both keys and a single sequence, appended to every command below.
  const std::vector<std::string> keys = {"--key", old_key.file, "--key", new_key.file,
                                         "--sequence", "3"};
  const struct {
    std::vector<std::string> args;
    std::string written;  // empty: standard output
    common::SignedKind kind;
  } cases[] = {
      {{"sign", document, "--kind", "patch-manifest"}, document,
       common::SignedKind::kPatchManifest},
      {{"manifest", dir.File("client"), "--version", "1.0"}, "",
       common::SignedKind::kPatchManifest},
      {{"launcher-manifest", "--exe", launcher, "--version", "1.4.0", "--file-url",
        "https://cdn.realm.test/l.exe"},
       "", common::SignedKind::kLauncherUpdate},
      {{"publish", dir.File("client"), dir.File("out"), "--version", "1.0"},
       dir.File("out/manifest.json"), common::SignedKind::kPatchManifest},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), keys.begin(), keys.end());
    RunResult r = RunTool(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Documents written to a file are read back from it; the rest come from standard output.
    const std::string text = c.written.empty() ? r.out : ReadAll(c.written);
    // Each key alone opens the document, with the expected kind and sequence 3.
    for (const ToolKey* key : {&old_key, &new_key}) {
      auto facts = common::OpenSignedDocument(text, common::ParsePublicKey(key->public_text).value());
      ASSERT_TRUE(facts) << key->file << ": " << facts.error().message() << "\n" << text;
      EXPECT_EQ(facts->kind, c.kind);
      EXPECT_EQ(facts->sequence, 3);
    }
    // Commands that print to standard output leave no file for verify-signature to check.
    if (c.written.empty()) continue;
    for (const ToolKey* key : {&old_key, &new_key}) {
      RunResult v = RunTool({"verify-signature", c.written, "--public-key", key->public_text});
      EXPECT_EQ(v.exit_code, 0) << v.err;
    }
    // A fresh key for each case, named after the command, because key generate refuses a path that
    // already exists.
    const ToolKey other = GenerateKey(dir, "other-" + c.args[0] + ".key");
    RunResult v = RunTool({"verify-signature", c.written, "--public-key", other.public_text});
    // A key that signed nothing here fails verification with exit 1.
    EXPECT_EQ(v.exit_code, 1);
    EXPECT_TRUE(Contains(v.err, "firma inválida: el documento no está firmado por la clave "
                                "configurada"))
        << v.err;
  }
}

}  // namespace
