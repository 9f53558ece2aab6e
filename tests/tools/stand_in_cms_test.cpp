// brightfold-cms serving the demo site, as the launcher's tests use it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <httplib.h>

#include "common/base/json.h"
#include "common/base/signed_document.h"
#include "common/os/file.h"
#include "support/signed_site.h"
#include "support/stand_in_cms.h"
#include "support/subprocess.h"

namespace {

using testing_support::StandInCms;

std::string Get(const StandInCms& cms, const std::string& path, int* status = nullptr) {
  httplib::Client client("127.0.0.1", cms.port());
  auto res = client.Get(path.c_str());
  if (status != nullptr) *status = res ? res->status : -1;
  return res ? res->body : "";
}

TEST(StandInCmsTest, ServesTheDemoDocumentsAndSeesEdits) {
  StandInCms cms;
  ASSERT_TRUE(cms.ready()) << cms.failure();

  auto payload = common::json::Parse(Get(cms, "/api/v1/launcher"));
  ASSERT_TRUE(payload);
  EXPECT_EQ((*payload)["ok"], true);
  EXPECT_EQ((*payload)["servers"].size(), 3u);

  auto access = common::json::Parse(Get(cms, "/api/v1/launcher/access"));
  ASSERT_TRUE(access);
  EXPECT_EQ((*access)["access"]["maintenance"], false);

  // An operator switches maintenance on by editing the file.
  std::string edited = R"({"ok":true,"access":{"status":"maintenance","maintenance":true}})";
  std::filesystem::path file = std::filesystem::u8path(cms.site()) / "access.json";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << edited;
  }
  auto after = common::json::Parse(Get(cms, "/api/v1/launcher/access"));
  ASSERT_TRUE(after);
  EXPECT_EQ((*after)["access"]["maintenance"], true);

  int status = 0;
  EXPECT_NE(Get(cms, "/news", &status).find("<html"), std::string::npos);
  EXPECT_EQ(status, 200);
  Get(cms, "/patch/files/..%2Fpayload.json", &status);
  EXPECT_EQ(status, 404) << "files outside the client folder are never served";
}

TEST(StandInCmsTest, FaultsAndCounters) {
  StandInCms cms;
  ASSERT_TRUE(cms.ready()) << cms.failure();
  ASSERT_TRUE(cms.Fault("/patch/files/Readme.txt", "status=500,times=2"));
  int status = 0;
  Get(cms, "/patch/files/Readme.txt", &status);
  EXPECT_EQ(status, 500);
  Get(cms, "/patch/files/Readme.txt", &status);
  EXPECT_EQ(status, 500);
  EXPECT_EQ(Get(cms, "/patch/files/Readme.txt", &status), "Bienvenido a Valdoria.\r\n");
  EXPECT_EQ(status, 200);
  EXPECT_EQ(cms.Counters()["/patch/files/Readme.txt"], 3);

  ASSERT_TRUE(cms.Fault("/api/v1/launcher", "body={\"ok\":false}"));
  EXPECT_EQ(Get(cms, "/api/v1/launcher"), "{\"ok\":false}");
  EXPECT_FALSE(cms.Fault("/x", "nonsense=1"));
}

// A signing site serves each manifest signed as its kind and valid for the
// days it is told; the same document is served as it was signed, and what it
// signs anew carries a higher sequence. No detached signature is served.
TEST(StandInCmsTest, SignsEachManifestAsItsKindWithARisingSequence) {
  StandInCms cms;
  ASSERT_TRUE(cms.ready()) << cms.failure();
  const common::PrivateKey key = testing_support::NewSigningKey();
  const common::PublicKey public_key = common::PublicKeyOf(key);
  std::filesystem::create_directories(std::filesystem::u8path(cms.site() + "/launcher"));
  ASSERT_TRUE(common::os::WriteFileAtomic(
      cms.site() + "/launcher/" + testing_support::ExecutableFileName("BrightfoldLauncher"),
      testing_support::ReadAll(testing_support::LauncherProgram())));
  testing_support::SignSite(cms, key);
  testing_support::EditSiteSettings(cms, [](common::json::Value& s) {
    s["launcher_version"] = "1.4.0";
    s["signed_valid_days"] = 3;
  });

  const common::UtcTime before = common::UtcNow();
  const std::string patch = Get(cms, "/patch/manifest.json");
  auto facts = common::OpenSignedDocument(patch, public_key);
  ASSERT_TRUE(facts) << facts.error().message() << "\n" << patch;
  EXPECT_EQ(facts->kind, common::SignedKind::kPatchManifest);
  EXPECT_GE(facts->sequence, common::UtcTimeNumber(before));
  EXPECT_GE(facts->expires, before + std::chrono::days(3));
  EXPECT_LE(facts->expires, common::UtcNow() + std::chrono::days(3));
  EXPECT_EQ(Get(cms, "/patch/manifest.json"), patch);

  auto update = common::OpenSignedDocument(Get(cms, "/launcher/manifest.json"), public_key);
  ASSERT_TRUE(update) << update.error().message();
  EXPECT_EQ(update->kind, common::SignedKind::kLauncherUpdate);

  ASSERT_TRUE(common::os::WriteFileAtomic(cms.site() + "/client/Readme.txt", "nuevo\n"));
  auto changed = common::OpenSignedDocument(Get(cms, "/patch/manifest.json"), public_key);
  ASSERT_TRUE(changed) << changed.error().message();
  EXPECT_GT(changed->sequence, facts->sequence);

  int status = 0;
  Get(cms, "/patch/manifest.json.sig", &status);
  EXPECT_EQ(status, 404);
}

}  // namespace
