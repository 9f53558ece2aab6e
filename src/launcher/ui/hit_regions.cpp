/*
 * Maps window points to regions by scanning the kRegions table in order, where the first hit wins.
 * clickRegion splits the table at kMainEntries to rank the window controls first, then the open
 * overlay, then the main screen. hitRegion and hitName derive the hover answer from clickRegion,
 * and regionName and regionNamed translate between ids and table names by linear search.
 */
#include "launcher/ui/hit_regions.h"

#include <algorithm>

namespace launcher::ui {
namespace {

constexpr size_t kMainEntries = 9;  // close .. play

constexpr bool IsWindowControl(Region id) {
  return id == Region::kClose || id == Region::kMin || id == Region::kGear;
}

Region FirstHit(std::span<const RegionEntry> entries, int64_t x, int64_t y) {
  auto it = std::ranges::find_if(entries, [&](const RegionEntry& e) { return e.r.has(x, y); });
  return it == entries.end() ? Region::kNone : it->id;
}

}  // namespace

std::string_view regionName(Region id) {
  for (const RegionEntry& e : kRegions) {
    if (e.id == id) return e.name;
  }
  return "";
}

std::optional<Region> regionNamed(std::string_view name) {
  for (const RegionEntry& e : kRegions) {
    if (e.name == name) return e.id;
  }
  return std::nullopt;
}

Region hitRegion(int64_t x, int64_t y, bool settingsOpen) {
  const Region r = clickRegion(x, y, settingsOpen);
  return r == Region::kSettingsPanel ? Region::kNone : r;
}

std::string_view hitName(int64_t x, int64_t y, bool settingsOpen) {
  return regionName(hitRegion(x, y, settingsOpen));
}

Region clickRegion(int64_t x, int64_t y, bool settingsOpen) {
  std::span<const RegionEntry> main = std::span<const RegionEntry>(kRegions).first(kMainEntries);
  // Only a window control found in the main slice wins here, so the open overlay can still cover
  // every other main entry.
  if (Region r = FirstHit(main, x, y); IsWindowControl(r)) return r;
  if (settingsOpen) {
    // The overlay's entries and then its panel, which absorbs the rest.
    if (Region r = FirstHit(std::span<const RegionEntry>(kRegions).subspan(kMainEntries), x, y);
        r != Region::kNone)
      return r;
  }
  return FirstHit(main, x, y);
}

}  // namespace launcher::ui
