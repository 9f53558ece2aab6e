#include "launcher/ui/hit_regions.h"

namespace launcher::ui {
namespace {

constexpr HitEntry kTable[] = {
    {"close", kCloseRect},
    {"min", kMinRect},
    {"gear", kGearRect},
    {"newsall", kNewsAllRect},
    {"eventsall", kEventsAllRect},
    {"website", kWebsiteRect},
    {"webshop", kWebshopRect},
    {"refresh", kRefreshRect},
    {"play", kPlayRect},
    // Overlay entries: only while the overlay is open.
    {"window", kWindowRect},
    {"fullscreen", kFullscreenRect},
    {"resolution", kResolutionRect},
    {"recommended", kRecommendedRect},
    {"cancel", kCancelRect},
    {"apply", kApplyRect},
};
constexpr size_t kBaseEntries = 9;

}  // namespace

std::span<const HitEntry> hitTable(bool settingsOpen) {
  return std::span<const HitEntry>(kTable).first(settingsOpen ? std::size(kTable) : kBaseEntries);
}

std::string_view hitName(int64_t x, int64_t y, bool settingsOpen) {
  for (const HitEntry& e : hitTable(settingsOpen)) {
    if (e.r.has(x, y)) return e.name;
  }
  return "";
}

}  // namespace launcher::ui
