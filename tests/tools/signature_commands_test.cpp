// brightfold-tool key generate | sign | verify-signature, run as the
// operator runs them, and the public key embedded with config embed.

#include <gtest/gtest.h>

#include "common/base/json.h"
#include "common/base/signature.h"
#include "common/base/text.h"
#include "common/os/file.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"

namespace {

using testing_support::LauncherProgram;
using testing_support::ReadAll;
using testing_support::RunResult;
using testing_support::RunTool;
using testing_support::TempDir;

TEST(SignatureCommandsTest, GenerateSignVerifyAndEmbed) {
  TempDir dir;
  const std::string key_file = dir.File("operator.key");
  RunResult generated = RunTool({"key", "generate", "--out", key_file});
  ASSERT_EQ(generated.exit_code, 0) << generated.err;
  auto public_key = common::ParsePublicKey(generated.out);
  ASSERT_TRUE(public_key) << generated.out;
  auto private_key = common::ParsePrivateKey(ReadAll(key_file));
  ASSERT_TRUE(private_key) << private_key.error().message();
  EXPECT_EQ(common::PublicKeyOf(*private_key).point, public_key->point);
  // The secret stays in its file.
  const std::string secret = common::FormatPrivateKey(*private_key);
  EXPECT_EQ(generated.out.find(secret.substr(secret.size() - 44)), std::string::npos);
  EXPECT_EQ(generated.err.find(secret.substr(secret.size() - 44)), std::string::npos);

  // An existing key is never written over.
  RunResult again = RunTool({"key", "generate", "--out", key_file});
  EXPECT_EQ(again.exit_code, 2);
  EXPECT_EQ(ReadAll(key_file), secret + "\n");

  const std::string document = dir.Write("manifest.json", "{\"schema\":1,\"files\":[]}\n");
  RunResult signed_ = RunTool({"sign", document, "--key", key_file});
  ASSERT_EQ(signed_.exit_code, 0) << signed_.err;
  auto signature = common::ParseSignature(ReadAll(document + ".sig"));
  ASSERT_TRUE(signature);
  EXPECT_TRUE(common::VerifyDocument(*public_key, ReadAll(document), *signature));

  const std::string key_text(common::TrimSpace(generated.out));
  RunResult verified = RunTool({"verify-signature", document, "--public-key", key_text});
  EXPECT_EQ(verified.exit_code, 0) << verified.err;
  dir.Write("manifest.json", "{\"schema\":1,\"files\":[] }\n");
  RunResult changed = RunTool({"verify-signature", document, "--public-key", key_text});
  EXPECT_EQ(changed.exit_code, 1);
  EXPECT_NE(changed.err.find("firma inválida"), std::string::npos) << changed.err;
  dir.Write("manifest.json.sig", ReadAll(document + ".sig").substr(0, 30));
  RunResult cut = RunTool({"verify-signature", document, "--public-key", key_text});
  EXPECT_EQ(cut.exit_code, 1);
  EXPECT_NE(cut.err.find("firma mal formada o truncada"), std::string::npos) << cut.err;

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
  EXPECT_EQ((*shown)["config"]["update_public_key"], key_text);
}

TEST(SignatureCommandsTest, RefusesKeysThatAreNotKeys) {
  TempDir dir;
  const std::string document = dir.Write("doc.txt", "text");
  const std::string not_a_key = dir.Write("not.key", "ecdsa-p256-private:AAAA\n");
  RunResult sign = RunTool({"sign", document, "--key", not_a_key});
  EXPECT_EQ(sign.exit_code, 2);
  EXPECT_NE(sign.err.find("clave privada inválida"), std::string::npos) << sign.err;
  EXPECT_FALSE(common::os::Exists(document + ".sig"));
  RunResult verify = RunTool({"verify-signature", document, "--public-key", "ecdsa-p256:AAAA"});
  EXPECT_EQ(verify.exit_code, 2);
  EXPECT_NE(verify.err.find("clave pública inválida"), std::string::npos) << verify.err;
}

}  // namespace
