#pragma once
// A launcher installation for tests of the background work: a fresh folder
// holding the configuration that points at a running stand-in CMS, the
// launcher's context on a test clock with a recording window and clients that
// reach loopback addresses only, and helpers to edit the served site while it
// runs.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/base/json_fwd.h"
#include "common/cms/payload.h"
#include "common/config/config.h"
#include "launcher/state/launcher_context.h"
#include "support/recording_window.h"
#include "support/stand_in_cms.h"
#include "support/temp_dir.h"
#include "support/test_clock.h"

namespace testing_support {

class LauncherFixture {
 public:
  // configure, when given, changes the configuration before it is written.
  // folder, when given, puts the installation that far below the fresh
  // temporary folder ('/'-separated UTF-8 names, see TempDir).
  explicit LauncherFixture(const std::function<void(common::Config&)>& configure = nullptr,
                           std::string_view folder = "");

  // Changes the served payload (payload.json of the site copy).
  void EditPayload(const std::function<void(common::json::Value&)>& change);
  // The UI log's text.
  std::string Log() const;
  // The client folder (the launcher's own folder).
  const TempDir& dir() const { return dir_; }

  StandInCms cms;
  RecordingWindow window;
  TestClock clock;
  std::unique_ptr<launcher::LauncherContext> ctx;

 private:
  TempDir dir_;
};

// Publishes a launcher build on f's CMS at version, and switches the
// self-update on in the payload.
void PublishLauncher(LauncherFixture& f, const std::string& content, const std::string& version);

// The payload f's CMS serves now (empty when it cannot be fetched).
common::LauncherPayload FetchedPayload(LauncherFixture& f);

}  // namespace testing_support
