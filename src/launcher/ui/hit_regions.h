#pragma once
// The clickable regions of the window: one table that the drawing, the hover
// rule, the clicks, the preview tool and the end-to-end scripts all read.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "launcher/ui/geometry.h"

namespace launcher::ui {

enum class Region : uint8_t {
  kNone,
  // The main screen.
  kClose,
  kMin,
  kGear,
  kNewsAll,
  kEventsAll,
  kWebsite,
  kWebshop,
  kRefresh,
  kPlay,
  // The settings overlay.
  kWindow,
  kFullscreen,
  kResolution,
  kRecommended,
  kCancel,
  kApply,
  // The overlay's panel: never hit by name; it absorbs clicks. JUGAR's lower
  // part stays below it and answers there.
  kSettingsPanel,
};

struct RegionEntry {
  Region id;
  std::string_view name;  // as the preview tool and the scripts name it
  rect r;
};

// Every region, in the hit order: the main screen's, the overlay's, then its
// panel.
inline constexpr RegionEntry kRegions[] = {
    {Region::kClose, "close", {1350, 0, 90, 52}},
    {Region::kMin, "min", {1302, 0, 48, 52}},
    {Region::kGear, "gear", {1253, 0, 49, 52}},
    {Region::kNewsAll, "newsall", {1238, 246, 150, 54}},
    {Region::kEventsAll, "eventsall", {615, 522, 142, 58}},
    {Region::kWebsite, "website", {55, 780, 248, 68}},
    {Region::kWebshop, "webshop", {327, 780, 262, 68}},
    {Region::kRefresh, "refresh", {614, 780, 260, 68}},
    {Region::kPlay, "play", {932, 758, 461, 102}},
    {Region::kWindow, "window", {990, 190, 175, 42}},
    {Region::kFullscreen, "fullscreen", {1178, 190, 175, 42}},
    {Region::kResolution, "resolution", {990, 270, 363, 44}},
    {Region::kRecommended, "recommended", {990, 640, 340, 34}},
    {Region::kCancel, "cancel", {990, 718, 160, 52}},
    {Region::kApply, "apply", {1193, 718, 160, 52}},
    {Region::kSettingsPanel, "settingsPanel", {955, 60, 440, 740}},
};

// The rectangle of a region; empty for kNone.
constexpr rect regionRect(Region id) {
  for (const RegionEntry& e : kRegions) {
    if (e.id == id) return e.r;
  }
  return {};
}

// "" for kNone.
std::string_view regionName(Region id);
std::optional<Region> regionNamed(std::string_view name);

// Entry i (from 0) of the open resolution list. The entries are tested by the
// overlay's clicks, never by the hover rule.
constexpr rect resolutionItemRect(int64_t i) { return {990, 317 + 28 * i, 363, 28}; }

// The region a left click at the point acts on: the window's own controls,
// then (while open) the overlay's regions and its panel, which takes every
// other point it covers, then the main screen's. What is drawn on top
// answers: where an overlay entry lies over a main one (CANCELAR and APLICAR
// over the top of JUGAR, "resolution" over "newsall") the overlay's. The
// resolution list's entries are the overlay's own business.
Region clickRegion(int64_t x, int64_t y, bool settingsOpen);

// The region under the pointer for the hover rule: the one a click there
// acts on, and kNone on the overlay's panel, which has no look of its own.
// The pointer's look is always that of what it would click.
Region hitRegion(int64_t x, int64_t y, bool settingsOpen);
std::string_view hitName(int64_t x, int64_t y, bool settingsOpen);

}  // namespace launcher::ui
