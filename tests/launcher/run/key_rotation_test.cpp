// A key rotation walked as docs/operators.md describes it, with the
// operator's own commands: one realm, the launchers of the build that holds
// the old key and of the build that holds the new one (and the old, for the
// transition), through the documents signed by the old key, by both, and by
// the new key alone.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/base/json.h"
#include "common/base/signature.h"
#include "common/config/config.h"
#include "common/config/signed_state.h"
#include "common/net/http.h"
#include "common/os/file.h"
#include "common/os/file_info.h"
#include "common/selfupdate/update_manifest_fetch.h"
#include "launcher/run/patch_run.h"
#include "launcher/state/patch_state.h"
#include "support/launcher_fixture.h"
#include "support/signed_site.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"

namespace launcher {
namespace {

using common::json::Value;
using testing_support::EditSiteSettings;
using testing_support::LauncherFixture;
using testing_support::ReadAll;
using testing_support::RunResult;
using testing_support::RunTool;
using testing_support::Served;
using testing_support::SetSignedSequence;
using testing_support::SignSite;
using testing_support::TempDir;

constexpr const char* kPatchPath = "/patch/manifest.json";
constexpr const char* kLauncherPath = "/launcher/manifest.json";

// A key pair as the operator makes it: the private key file and the public
// key line printed for update_public_key.
struct RealmKey {
  std::string file;
  std::string public_text;
};

RealmKey MakeRealmKey(const TempDir& dir, const std::string& name) {
  RunResult r = RunTool({"key", "generate", "--out", dir.File(name)});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return {dir.File(name), r.out.substr(0, r.out.find('\n'))};
}

// The launcher of f holds keys, written in its configuration file as a
// build's embedded configuration writes them: one text, or a list.
void HoldKeys(LauncherFixture& f, const Value& keys) {
  Value json = common::EncodeJson(*f.ctx->state.config());
  json["update_public_key"] = keys;
  auto config = common::DecodeConfigFileJSON(json.dump(2));
  ASSERT_TRUE(config) << config.error().message();
  f.ctx->state.setConfig(*config);
  f.dir().Write("BrightfoldLauncher.json", json.dump(2));
}

// What the launcher of f makes of the realm now: the patch run's error (empty
// when it patched or found the client current), then the launcher update
// manifest's, as its self-update reads it.
std::vector<std::string> RealmVerdict(LauncherFixture& f) {
  runPatchUpdate(*f.ctx, false);
  std::string patch = f.ctx->patch.snapshot().LastError;
  if (patch.empty() && f.ctx->patch.patchGate.load() != patchGateReady) patch = "gate closed";
  auto client = common::http::NewClient(std::nullopt);
  common::SignedStateFile accepted(f.ctx->layout.SignedState);
  auto update =
      common::FetchLauncherUpdateManifest(*client, kLauncherPath, *f.ctx->state.config(), accepted);
  return {patch, update ? std::string() : update.error().message()};
}

TEST(KeyRotationTest, BothBuildsFollowTheRealmThroughTheDocumentedRotation) {
  TempDir offline;  // the operator's machine
  const RealmKey a = MakeRealmKey(offline, "realm-signing.key");
  const RealmKey b = MakeRealmKey(offline, "realm-signing-2.key");
  const common::PublicKey a_key = common::ParsePublicKey(a.public_text).value();
  const common::PublicKey b_key = common::ParsePublicKey(b.public_text).value();

  LauncherFixture old_build;  // its CMS is the realm
  ASSERT_TRUE(old_build.cms.ready()) << old_build.cms.failure();
  testing_support::StandInCms& realm = old_build.cms;
  LauncherFixture new_build([&](common::Config& c) { c.APIURL = realm.APIURL(); });
  old_build.EditPayload([](Value& p) { p["access"]["status"] = ""; });  // patching is required
  const std::string readme = realm.site() + "/client/Readme.txt";
  const std::string first_readme = ReadAll(readme);
  (void)common::os::MakeDirs(realm.site() + "/launcher");
  (void)common::os::WriteFileAtomic(
      realm.site() + "/launcher/" + testing_support::ExecutableFileName("BrightfoldLauncher"),
      ReadAll(testing_support::SiblingProgram("brightfold_test_child")));
  EditSiteSettings(realm, [](Value& s) { s["launcher_version"] = "1.4.0"; });

  // Before the rotation the realm signs with the old key (step 1 made the
  // new one, offline).
  SignSite(realm, common::ParsePrivateKey(ReadAll(a.file)).value());
  SetSignedSequence(realm, 1);
  HoldKeys(old_build, a.public_text);
  EXPECT_EQ(RealmVerdict(old_build), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(ReadAll(old_build.dir().File("Readme.txt")), first_readme);
  const std::string old_only_patch = Served(realm, kPatchPath);

  // Each document as the host serves it, signed again on the operator's
  // machine with keys, at sequence, uploaded in its place.
  auto publish = [&](const std::string& release, const std::vector<std::string>& keys,
                     const std::string& sequence) {
    EditSiteSettings(realm, [&](Value& s) { s["patch_version"] = release; });
    ASSERT_TRUE(common::os::WriteFileAtomic(readme, first_readme + "Parche " + release + "\n"));
    ASSERT_TRUE(realm.ClearFaults());
    for (const auto& [path, kind] : {std::pair{kPatchPath, "patch-manifest"},
                                     std::pair{kLauncherPath, "launcher-update"}}) {
      const std::string file = offline.Write("document.json", Served(realm, path));
      std::vector<std::string> args = {"sign", file, "--kind", kind, "--sequence", sequence,
                                       "--resign"};
      for (const std::string& key : keys) args.insert(args.end(), {"--key", key});
      RunResult signed_ = RunTool(args);
      ASSERT_EQ(signed_.exit_code, 0) << signed_.err;
      ASSERT_TRUE(realm.Fault(path, "body=" + ReadAll(file)));
    }
  };

  // Steps 2 and 3: every document signed with both keys, the old one first;
  // the build holding the new key (and the old) goes out, while the old
  // build still takes them.
  publish("2026.12.2", {a.file, b.file}, "2");
  HoldKeys(new_build, Value::array({b.public_text, a.public_text}));
  EXPECT_EQ(RealmVerdict(old_build), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(RealmVerdict(new_build), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(ReadAll(old_build.dir().File("Readme.txt")), first_readme + "Parche 2026.12.2\n");
  EXPECT_EQ(ReadAll(new_build.dir().File("Readme.txt")), first_readme + "Parche 2026.12.2\n");

  // The release signed by the old key alone, served again, is an old
  // document to both: refused, and the client that matches what each
  // accepted last is kept.
  ASSERT_TRUE(realm.Fault(kPatchPath, "body=" + old_only_patch));
  for (LauncherFixture* f : {&old_build, &new_build}) {
    runPatchUpdate(*f->ctx, false);
    EXPECT_NE(f->Log().find("PATCH WARNING manifest rechazado: secuencia 1 anterior a la ya "
                            "aceptada 2 (posible reproducción de un documento antiguo)"),
              std::string::npos)
        << f->Log();
    EXPECT_EQ(f->ctx->patch.patchGate.load(), patchGateReady);
    EXPECT_EQ(ReadAll(f->dir().File("Readme.txt")), first_readme + "Parche 2026.12.2\n");
  }

  // Step 4: the new key alone. The new build goes on; the old build refuses
  // as it refuses any other key's document.
  publish("2026.12.3", {b.file}, "3");
  EXPECT_EQ(RealmVerdict(new_build), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(ReadAll(new_build.dir().File("Readme.txt")), first_readme + "Parche 2026.12.3\n");
  const std::string refused = "firma inválida: el documento no está firmado por la clave configurada";
  EXPECT_EQ(RealmVerdict(old_build),
            (std::vector<std::string>{"manifest rechazado: " + refused,
                                      "launcher update manifest rechazado: " + refused}));
  EXPECT_EQ(ReadAll(old_build.dir().File("Readme.txt")), first_readme + "Parche 2026.12.2\n");

  // The new build recorded each document under every key that signed it.
  common::SignedStateFile record(new_build.ctx->layout.SignedState);
  for (common::SignedKind kind :
       {common::SignedKind::kPatchManifest, common::SignedKind::kLauncherUpdate}) {
    EXPECT_EQ(record.Highest(a_key, kind).value(), 2);
    EXPECT_EQ(record.Highest(b_key, kind).value(), 3);
  }
}

}  // namespace
}  // namespace launcher
