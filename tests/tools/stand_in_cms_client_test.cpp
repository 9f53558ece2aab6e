// The launcher's own clients and brightfold-tool against brightfold-cms
// serving the demo realm: what the README's demo and the later whole-launcher
// tests rely on.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <httplib.h>

#include "common/base/json.h"
#include "common/base/sha256.h"
#include "common/base/signed_document.h"
#include "common/cms/endpoint.h"
#include "common/config/config.h"
#include "common/config/request_timeout.h"
#include "common/net/http.h"
#include "common/os/file.h"
#include "common/selfupdate/launcher_download.h"
#include "common/selfupdate/native_executable.h"
#include "common/selfupdate/update_manifest.h"
#include "common/selfupdate/update_manifest_fetch.h"
#include "support/signed_site.h"
#include "support/stand_in_cms.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"

namespace {

using testing_support::LauncherProgram;
using testing_support::ReadAll;
using testing_support::RunResult;
using testing_support::RunTool;
using testing_support::StandInCms;
using testing_support::TempDir;

// A launcher configuration file pointing at the server.
std::string ConfigFor(const TempDir& dir, const StandInCms& cms) {
  common::Config c = common::DefaultConfig();
  c.APIURL = cms.APIURL();
  return dir.Write("BrightfoldLauncher.json", common::EncodeJson(c).dump());
}

TEST(StandInCmsClientTest, CmsCheckReportsTheDemoRealm) {
  StandInCms cms;
  ASSERT_TRUE(cms.ready()) << cms.failure();
  TempDir dir;
  RunResult r = RunTool({"cms", "check", "--config", ConfigFor(dir, cms), "--exe", dir.File("none.exe")});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("Valdoria"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(cms.URL("/patch/manifest.json")), std::string::npos) << r.out;
}

TEST(StandInCmsClientTest, SyncBringsAnEmptyClientToThePatchAndRetriesAFailingFile) {
  StandInCms cms;
  ASSERT_TRUE(cms.ready()) << cms.failure();
  // Two failures, then the file: the patch run's retry rule must get it.
  ASSERT_TRUE(cms.Fault("/patch/files/Readme.txt", "status=500,times=2"));
  TempDir client;
  RunResult sync = RunTool({"sync", client.path(), "--manifest", cms.URL("/patch/manifest.json"),
                         "--files-base", cms.URL("/patch/files/")});
  ASSERT_EQ(sync.exit_code, 0) << sync.err;
  EXPECT_EQ(sync.out, "sync: 5 files checked, 5 fetched, 4.3 MB, 4.3 MB transferred, 0 fell back\n");
  EXPECT_EQ(cms.Counters()["/patch/files/Readme.txt"], 3);

  std::string published = cms.site() + "/client/";
  for (const char* file : {"Readme.txt", "Config/Version.ini", "Data/Textures.pak", "StartGame.exe"}) {
    EXPECT_EQ(ReadAll(client.File(file)), ReadAll(published + file)) << file;
  }
  RunResult verify = RunTool({"verify", client.path(), "--manifest", cms.URL("/patch/manifest.json")});
  EXPECT_EQ(verify.exit_code, 0) << verify.out << verify.err;

  // A new file in the published client is in the next manifest.
  {
    std::ofstream out(std::filesystem::u8path(published + "Data/New.dat"), std::ios::binary);
    out << "nuevo";
  }
  verify = RunTool({"verify", client.path(), "--manifest", cms.URL("/patch/manifest.json")});
  EXPECT_EQ(verify.exit_code, 1);
  EXPECT_EQ(verify.out, "Data/New.dat\n");
}

// The operator's check of a signed site: sync and verify with the public key
// take the manifest only as a signed patch manifest, from the server or from
// a file, and tell its sequence; --min-sequence stands for what a launcher
// remembers.
TEST(StandInCmsClientTest, SyncAndVerifyWithAKeyTakeOnlyASignedManifest) {
  StandInCms cms;
  ASSERT_TRUE(cms.ready()) << cms.failure();
  const common::PrivateKey key = testing_support::NewSigningKey();
  const std::string public_key = common::FormatPublicKey(common::PublicKeyOf(key));
  const std::string manifest = cms.URL("/patch/manifest.json");
  // The demo site signs nothing until told to.
  TempDir refused;
  RunResult r = RunTool({"sync", refused.path(), "--manifest", manifest, "--files-base",
                         cms.URL("/patch/files/"), "--public-key", public_key});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "manifest rechazado: " + std::string(common::kNoEmbeddedSignatureMessage) + "\n");
  EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::u8path(refused.path())));

  testing_support::SignSite(cms, key);
  testing_support::SetSignedSequence(cms, 12);
  TempDir client;
  r = RunTool({"sync", client.path(), "--manifest", manifest, "--files-base",
               cms.URL("/patch/files/"), "--public-key", public_key});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(r.err.starts_with("signed patch-manifest accepted, sequence 12\n")) << r.err;

  TempDir files;
  const std::string saved =
      files.Write("manifest.json", testing_support::Served(cms, "/patch/manifest.json"));
  r = RunTool({"verify", client.path(), "--manifest", saved, "--public-key", public_key,
               "--min-sequence", "12"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "verify: 5 files checked, 0 differ\n");
  r = RunTool({"verify", client.path(), "--manifest", saved, "--public-key", public_key,
               "--min-sequence", "13"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "manifest rechazado: secuencia 12 anterior a la ya aceptada 13 (posible "
                   "reproducción de un documento antiguo)\n");
  files.Write("manifest.json", ReadAll(saved).insert(2, " "));
  r = RunTool({"verify", client.path(), "--manifest", saved, "--public-key", public_key});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "manifest rechazado: firma inválida: el documento no está firmado por la clave "
                   "configurada\n");
}

TEST(StandInCmsClientTest, PublishesALauncherUpdateTheLauncherAccepts) {
  StandInCms cms;
  ASSERT_TRUE(cms.ready()) << cms.failure();
  std::string exe = ReadAll(LauncherProgram());
  std::filesystem::create_directories(std::filesystem::u8path(cms.site() + "/launcher"));
  {
    std::ofstream out(std::filesystem::u8path(cms.site() + "/launcher/BrightfoldLauncher.exe"),
                      std::ios::binary);
    out << exe;
    std::ofstream settings(std::filesystem::u8path(cms.site() + "/site.json"), std::ios::binary);
    settings << R"({"patch_version":"2026.12.1","launcher_version":"1.4.0"})";
  }
  common::Config config = common::DefaultConfig();
  config.APIURL = cms.APIURL();
  auto client = common::http::NewClient(std::nullopt);
  common::SequenceFloor accepted;
  auto manifest =
      common::FetchLauncherUpdateManifest(*client, "/launcher/manifest.json", config, accepted);
  ASSERT_TRUE(manifest) << manifest.error().message();
  EXPECT_EQ(manifest->Version, "1.4.0");
  EXPECT_EQ(manifest->SHA256, common::Sha256Hex(exe));

  // The file's address never comes from the request: a requester's Host
  // header would otherwise send every launcher that shares a cache or a
  // proxy with it to a host of its choosing.
  httplib::Client raw("127.0.0.1", cms.port());
  auto spoofed = raw.Get("/launcher/manifest.json", {{"Host", "attacker.example"}});
  ASSERT_TRUE(spoofed);
  auto spoofed_manifest = common::json::Parse(spoofed->body);
  ASSERT_TRUE(spoofed_manifest) << spoofed->body;
  EXPECT_EQ((*spoofed_manifest)["file_url"], manifest->FileURL);
  EXPECT_EQ(spoofed->body.find("attacker"), std::string::npos) << spoofed->body;

  // Resolved on the launcher's own host, as the self-update flow does.
  TempDir dir;
  const std::string file_url = common::ResolvePatchEndpoint(config.APIURL, manifest->FileURL);
  auto st = common::DownloadLauncherBinary(client.get(), file_url, dir.File("staged.exe"), nullptr,
                                           *manifest);
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_EQ(ReadAll(dir.File("staged.exe")), exe);
}

}  // namespace
