#include "support/launcher_fixture.h"

#include "common/config/config.h"
#include "common/config/install_layout.h"
#include "common/os/file.h"

namespace testing_support {

LauncherFixture::LauncherFixture() {
  common::Config config = common::DefaultConfig();
  config.APIURL = cms.APIURL();
  common::InstallLayout layout =
      common::LayoutForExecutable(dir_.File("BrightfoldLauncher.exe"));
  dir_.Write("BrightfoldLauncher.json", common::ConfigToJson(config).dump(2));
  ctx = std::make_unique<launcher::LauncherContext>(layout, config, window, clock);
}

void LauncherFixture::EditPayload(const std::function<void(common::json::Value&)>& change) {
  std::string path = cms.site() + "/payload.json";
  auto text = common::os::ReadFile(path);
  common::json::Value payload = common::json::Value::parse(text ? *text : "{}");
  change(payload);
  (void)common::os::WriteFileAtomic(path, payload.dump(2));
}

std::string LauncherFixture::Log() const { return ReadAll(dir_.File("BrightfoldLauncher_ui.log")); }

}  // namespace testing_support
