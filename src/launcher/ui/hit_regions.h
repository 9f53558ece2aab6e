#pragma once
// The named rectangles that lie on the painted buttons, and the hit test that
// names the one under a point.

#include <cstdint>
#include <span>
#include <string_view>

#include "launcher/ui/geometry.h"

namespace launcher::ui {

inline constexpr rect kCloseRect{1350, 0, 90, 52};
inline constexpr rect kMinRect{1302, 0, 48, 52};
inline constexpr rect kGearRect{1253, 0, 49, 52};
inline constexpr rect kNewsAllRect{1238, 246, 150, 54};
inline constexpr rect kEventsAllRect{615, 522, 142, 58};
inline constexpr rect kWebsiteRect{55, 780, 248, 68};
inline constexpr rect kWebshopRect{327, 780, 262, 68};
inline constexpr rect kRefreshRect{614, 780, 260, 68};
inline constexpr rect kPlayRect{932, 758, 461, 102};
inline constexpr rect kWindowRect{990, 190, 175, 42};
inline constexpr rect kFullscreenRect{1178, 190, 175, 42};
inline constexpr rect kResolutionRect{990, 270, 363, 44};
inline constexpr rect kRecommendedRect{990, 640, 340, 34};
inline constexpr rect kCancelRect{990, 718, 160, 52};
inline constexpr rect kApplyRect{1193, 718, 160, 52};
// The overlay's panel: not in the hit table; it absorbs clicks.
inline constexpr rect kSettingsPanelRect{955, 60, 440, 740};

struct HitEntry {
  std::string_view name;
  rect r;
};

// The hit table in test order: the main screen's entries, then, while the
// settings overlay is open, the overlay's.
std::span<const HitEntry> hitTable(bool settingsOpen);

// The name of the first entry whose rectangle has the point, or "".
std::string_view hitName(int64_t x, int64_t y, bool settingsOpen);

}  // namespace launcher::ui
