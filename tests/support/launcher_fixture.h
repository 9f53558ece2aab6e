#pragma once
// A launcher installation for tests of the background work: a fresh folder
// holding the configuration that points at a running stand-in CMS, the
// launcher's context on a test clock with a recording window, and helpers to
// edit the served site while it runs.

#include <functional>
#include <memory>
#include <string>

#include "common/base/json.h"
#include "launcher/state/launcher_context.h"
#include "support/recording_window.h"
#include "support/stand_in_cms.h"
#include "support/temp_dir.h"
#include "support/test_clock.h"

namespace testing_support {

class LauncherFixture {
 public:
  LauncherFixture();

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

}  // namespace testing_support
