#pragma once
// One frame of the window: the background picture, the header counters, the
// panels, the bottom area and, while open, the settings overlay, drawn in that
// order over a Canvas from copies of the launcher's state.

#include <cstdint>
#include <memory>
#include <string>

#include "common/cms/payload.h"
#include "common/config/config.h"
#include "launcher/state/patch_state.h"
#include "launcher/ui/background.h"
#include "launcher/ui/canvas.h"
#include "launcher/ui/hit_regions.h"

namespace launcher::ui {

// The shared launcher state as copied under its lock.
struct LauncherSnapshot {
  std::shared_ptr<const common::LauncherPayload> payload;  // null before the first fetch
  bool payloadOK = false;   // the last payload fetch succeeded
  bool payloadErr = false;  // a fetch has failed since the last success
  common::Config config;
};

// The settings overlay's window-thread state.
struct OverlayState {
  bool settingsOpen = false;
  bool resolutionListOpen = false;
  int64_t selectedWindowMode = 0;  // 1 windowed, 0 full screen
  int64_t selectedResolution = 11;
  bool useRecommended = false;
};

// Everything one repaint reads. The window fills it on its own thread; the
// preview command and the tests fill it directly.
struct PaintInput {
  LauncherSnapshot state;
  int32_t patchGate = patchGatePending;
  bool patchRunning = false;
  patchUIState patchState;
  Region hoverName = Region::kNone;  // under the pointer
  OverlayState overlay;
  int64_t screenWidth = 0;  // the primary monitor, for the overlay's monitor line
  int64_t screenHeight = 0;
  const Background* background = nullptr;  // nothing but the fill without one
};

// The payload to read, or an empty record before the first fetch.
const common::LauncherPayload& payloadOf(const LauncherSnapshot& s);

void paint(Canvas& c, const PaintInput& in);

void drawTop(Canvas& c, const LauncherSnapshot& s);
void drawSections(Canvas& c, const LauncherSnapshot& s);
void drawServers(Canvas& c, const common::LauncherPayload& p);
void drawNews(Canvas& c, const common::LauncherPayload& p);
void drawEvents(Canvas& c, const common::LauncherPayload& p);
void drawBottom(Canvas& c, const PaintInput& in);
void drawSettings(Canvas& c, const PaintInput& in);

}  // namespace launcher::ui
