#include "support/launcher_fixture.h"

#include "common/base/json.h"
#include "common/config/config.h"
#include "common/config/install_layout.h"
#include "common/net/http.h"
#include "common/os/file.h"
#include "common/os/file_info.h"
#include "support/loopback_only_client.h"
#include "support/subprocess.h"

namespace testing_support {

LauncherFixture::LauncherFixture(const std::function<void(common::Config&)>& configure,
                                 std::string_view folder)
    : dir_(folder) {
  common::Config config = common::DefaultConfig();
  // The API address is set before configure runs, so a test can still point it elsewhere.
  config.APIURL = cms.APIURL();
  if (configure) configure(config);
  common::InstallLayout layout =
      common::LayoutForExecutable(dir_.File("BrightfoldLauncher.exe"));
  // The file gets the same configuration that the context receives, indented by two spaces.
  dir_.Write("BrightfoldLauncher.json", common::EncodeJson(config).dump(2));
  ctx = std::make_unique<launcher::LauncherContext>(layout, config, window, clock,
                                                    LoopbackOnlyClients());
}

void LauncherFixture::EditPayload(const std::function<void(common::json::Value&)>& change) {
  cms.EditJson("payload.json", change);
}

std::string LauncherFixture::Log() const { return ReadAll(dir_.File("BrightfoldLauncher_ui.log")); }

void PublishLauncher(LauncherFixture& f, const std::string& content, const std::string& version) {
  (void)common::os::MakeDirs(f.cms.site() + "/launcher");
  (void)common::os::WriteFileAtomic(
      f.cms.site() + "/launcher/" + ExecutableFileName("BrightfoldLauncher"), content);
  (void)common::os::WriteFileAtomic(
      f.cms.site() + "/site.json",
      R"({"patch_version":"2026.12.1","launcher_version":")" + version + R"("})");
  f.EditPayload([](common::json::Value& p) { p["launcher_update"]["enabled"] = true; });
}

common::LauncherPayload FetchedPayload(LauncherFixture& f) {
  // This plain client has no timeout and no loopback check. A failed fetch yields a
  // default-constructed payload.
  auto client = common::http::NewClient(std::nullopt);
  auto p = common::FetchPayload(*client, *f.ctx->state.config());
  return p ? *p : common::LauncherPayload{};
}

}  // namespace testing_support
