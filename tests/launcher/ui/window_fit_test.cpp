#include "launcher/ui/window_fit.h"

#include <gtest/gtest.h>

#include "launcher/ui/hit_regions.h"

namespace launcher::ui {
namespace {

// The laptops of the field: a 14-inch one at 1920x1080 and 150 % (144 dpi),
// a 15-inch one at 125 % (120 dpi), a 1366x768 screen, each with a task bar
// of 40 pixels; a large monitor at 150 %; a second monitor to the right.
TEST(WindowFitTest, ScaleAndPlaceOnTheMonitor) {
  struct Case {
    const char* name;
    Monitor monitor;
    int64_t x, y, units;
  };
  const Case cases[] = {
      {"fits at 96 dpi: as always", {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96}, 240, 90, 180},
      {"task bar on top", {{0, 0, 1920, 1080}, {0, 40, 1920, 1040}, 96}, 240, 90, 180},
      {"a large monitor at 96 dpi", {{0, 0, 3840, 2160}, {0, 0, 3840, 2120}, 96}, 1200, 630, 180},
      {"1366x768", {{0, 0, 1366, 768}, {0, 0, 1366, 728}, 96}, 103, 3, 145},
      {"1280x720", {{0, 0, 1280, 720}, {0, 0, 1280, 680}, 96}, 96, 0, 136},
      {"1920x1080 at 150 %", {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 144}, 128, 0, 208},
      {"1920x1080 at 125 %", {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 120}, 128, 0, 208},
      {"2560x1440 at 150 %: as large as the density asks",
       {{0, 0, 2560, 1440}, {0, 0, 2560, 1400}, 144}, 200, 45, 270},
      {"task bar on the left", {{0, 0, 1366, 768}, {200, 0, 1166, 768}, 96}, 200, 21, 145},
      {"second monitor", {{1920, 0, 1366, 768}, {1920, 0, 1366, 728}, 96}, 2023, 3, 145},
      {"work area unknown: the screen", {{0, 0, 1366, 768}, {}, 96}, 71, 1, 153},
      {"nothing known", {{}, {}, 0}, 0, 0, 180},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowPlacement p = placeWindow(c.monitor);
    EXPECT_EQ(p.scale.units, c.units);
    EXPECT_EQ(p.x, c.x);
    EXPECT_EQ(p.y, c.y);
    EXPECT_EQ(p.scale.width() * 5, p.scale.height() * 8) << "the frame's shape";
    const rect area = c.monitor.workArea.w > 0 ? c.monitor.workArea : c.monitor.screen;
    if (area.w > 0) {
      EXPECT_GE(p.x, area.x);
      EXPECT_GE(p.y, area.y);
      EXPECT_LE(p.x + p.scale.width(), area.x + area.w);
      EXPECT_LE(p.y + p.scale.height(), area.y + area.h);
    }
  }
}

// At every scale a device pixel hits a region exactly where the region is
// drawn: the pointer, mapped back to the frame, finds what it sees.
TEST(WindowFitTest, PointsHitWhereRegionsAreDrawn) {
  for (int64_t units : {136, 145, 153, 180, 208, 270, 360}) {
    const FrameScale s{units};
    for (const RegionEntry& e : kRegions) {
      const rect d = s.toDevice(e.r);
      for (int64_t px = d.x - 2; px < d.x + d.w + 2; ++px) {
        for (int64_t py : {d.y - 1, d.y, d.y + d.h / 2, d.y + d.h - 1, d.y + d.h}) {
          ASSERT_EQ(e.r.has(s.toFrame(px), s.toFrame(py)), d.has(px, py))
              << e.name << " at " << px << "," << py << " units " << units;
        }
      }
    }
    EXPECT_EQ(s.toDevice(rect{0, 0, kWindowWidth, kWindowHeight}),
              (rect{0, 0, s.width(), s.height()}));
  }
  const FrameScale identity;
  EXPECT_EQ(identity.toDevice(rect{942, 729, 10, 10}), (rect{942, 729, 10, 10}));
  EXPECT_EQ(identity.toFrame(-1), -1) << "a pointer left of the window";
  // A line of one pixel keeps one on a small window.
  EXPECT_EQ(FrameScale{136}.toDevice(rect{982, 126, 386, 1}).h, 1);
  EXPECT_EQ(FrameScale{136}.toDevice(rect{1157, 162, 1, 54}).w, 1);
}

}  // namespace
}  // namespace launcher::ui
