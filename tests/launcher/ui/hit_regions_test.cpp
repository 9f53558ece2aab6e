#include "launcher/ui/hit_regions.h"

#include <gtest/gtest.h>

#include <string_view>

namespace launcher::ui {
namespace {

TEST(HitTest, EdgesAndOverlayOnlyNames) {
  struct Case {
    int64_t x, y;
    bool settingsOpen;
    std::string_view want;
  };
  const Case cases[] = {
      {1350, 0, false, "close"},     {1349, 0, false, "min"},
      {1439, 51, false, "close"},    {1440, 10, false, ""},
      {1350, 52, false, ""},         {1302, 51, false, "min"},
      {1301, 0, false, "gear"},      {1253, 0, false, "gear"},
      {1252, 0, false, ""},          {1000, 200, false, ""},
      {1000, 200, true, "window"},   {1352, 231, true, "fullscreen"},
      {1300, 280, true, "resolution"}, {1000, 280, true, "resolution"},
      {1000, 650, true, "recommended"}, {1000, 720, true, "cancel"},
      {1200, 720, true, "apply"},    {1000, 100, true, ""},
      {932, 758, false, "play"},     {1392, 859, false, "play"},
      {1393, 859, false, ""},        {700, 800, true, "refresh"},
      {932, 857, false, "play"},     {932, 860, false, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(hitName(c.x, c.y, c.settingsOpen), c.want)
        << c.x << "," << c.y << " open=" << c.settingsOpen;
}

// Where an overlay entry lies over a main-screen one, the hover and the
// click both go to the overlay, drawn on top: the lower edge of CANCELAR and
// APLICAR lies over JUGAR, "resolution" over "newsall". The panel takes the
// rest under it; outside it (JUGAR below y 800 included) the main screen
// answers.
TEST(HitTest, HoverAndClickOrder) {
  struct Case {
    int64_t x, y;
    bool settingsOpen;
    Region hover, click;
  };
  const Case cases[] = {
      {1300, 280, true, Region::kResolution, Region::kResolution},
      {1000, 760, true, Region::kCancel, Region::kCancel},
      {1000, 769, true, Region::kCancel, Region::kCancel},
      {1352, 769, true, Region::kApply, Region::kApply},
      {1000, 760, false, Region::kPlay, Region::kPlay},
      {1000, 100, true, Region::kNone, Region::kSettingsPanel},
      {1300, 250, true, Region::kNone, Region::kSettingsPanel},
      {1000, 100, false, Region::kNone, Region::kNone},
      {1000, 820, true, Region::kPlay, Region::kPlay},
      {1000, 799, true, Region::kNone, Region::kSettingsPanel},
      {700, 800, true, Region::kRefresh, Region::kRefresh},
      {1260, 10, true, Region::kGear, Region::kGear},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " open=" << c.settingsOpen);
    EXPECT_EQ(hitRegion(c.x, c.y, c.settingsOpen), c.hover);
    EXPECT_EQ(clickRegion(c.x, c.y, c.settingsOpen), c.click);
  }
}

TEST(HitTest, NamesReadBack) {
  for (const RegionEntry& e : kRegions) {
    EXPECT_EQ(regionNamed(e.name), e.id) << e.name;
    EXPECT_EQ(regionRect(e.id), e.r) << e.name;
  }
  EXPECT_EQ(regionNamed("nothing"), std::nullopt);
}

}  // namespace
}  // namespace launcher::ui
