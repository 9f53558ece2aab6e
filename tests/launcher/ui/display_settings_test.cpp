/*
 * Drives the settings overlay of the window model through clicks at fixed window points. It checks
 * how the overlay's choices load from the LauncherOption and DisplayPrefs files, how the
 * recommended resolution follows the fake shell's screen size, and what apply writes. The points
 * match the hit table: 1000,650 is the recommended box, 1000,200 windowed, 1000,720 cancel,
 * 1200,720 apply and 1260,10 the gear.
 */
#include "launcher/ui/display_settings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/display/display.h"
#include "support/window_model_fixture.h"

namespace launcher::ui {
namespace {

TEST_F(WindowModelTest, OverlayStateFromTheFiles) {
  // No file: full screen, 1920 x 1080, box unticked.
  openOverlay();
  EXPECT_EQ(model.st.overlay.selectedWindowMode, 0);
  EXPECT_EQ(common::ResolutionByIndex(model.st.overlay.selectedResolution).Label, "1920 x 1080");
  EXPECT_FALSE(model.st.overlay.useRecommended);

  // A 1366 x 768 screen: ticking selects 1280 x 720; unticking keeps it.
  shell.screen = {1366, 768};
  // Ticking on a 1366 x 768 screen picks the 1280 x 720 entry; the untick below leaves the
  // selection where ticking put it.
  click(1000, 650);
  EXPECT_TRUE(model.st.overlay.useRecommended);
  EXPECT_EQ(common::ResolutionByIndex(model.st.overlay.selectedResolution).Label, "1280 x 720");
  click(1000, 650);
  EXPECT_FALSE(model.st.overlay.useRecommended);
  EXPECT_EQ(common::ResolutionByIndex(model.st.overlay.selectedResolution).Label, "1280 x 720");

  // Cancel, then the gear: the files' values again.
  ASSERT_TRUE(common::WriteGameDisplay(f.ctx->layout.LauncherOption, 7, 1, "acc", 3));
  // Choosing windowed just before cancel lets the reopened overlay show that cancel dropped the
  // choice.
  click(1000, 200);
  click(1000, 720);  // cancel
  EXPECT_FALSE(model.st.overlay.settingsOpen);
  // Resetting the mode by hand shows that the gear reads the file again rather than keeping the
  // overlay's state.
  model.st.overlay.selectedWindowMode = 0;
  click(1260, 10);
  EXPECT_EQ(model.st.overlay.selectedWindowMode, 1);
  EXPECT_EQ(common::ResolutionByIndex(model.st.overlay.selectedResolution).Label, "1440 x 900");

  // The preference on: the recommended entry for this screen.
  ASSERT_TRUE(common::SaveDisplayPrefs(f.ctx->layout.DisplayPrefs, true));
  // The overlay is open here, so two gear clicks end with it open again after the preference was
  // saved. The screen is still 1366 x 768, which gives 1280 x 720 once more.
  click(1260, 10);
  click(1260, 10);
  EXPECT_TRUE(model.st.overlay.useRecommended);
  EXPECT_EQ(common::ResolutionByIndex(model.st.overlay.selectedResolution).Label, "1280 x 720");
}

TEST_F(WindowModelTest, ApplyWritesBothFilesAndCloses) {
  ASSERT_TRUE(common::WriteGameDisplay(f.ctx->layout.LauncherOption, 7, 1, "acc", 3));
  openOverlay();
  shell.screen = {1366, 768};
  click(1000, 650);  // tick: recommended computed again at apply
  // The screen changes after the tick, so the expected index comes from 1600 x 900: apply works
  // out the recommended entry again instead of keeping the one picked at tick time.
  shell.screen = {1600, 900};
  model.st.overlay.resolutionListOpen = true;
  click(1200, 720);
  common::ReadDisplayResult read = common::ReadGameDisplay(f.ctx->layout.LauncherOption);
  // Mode 1 and the last two fields come unchanged from the file written above; only the resolution
  // index is replaced.
  EXPECT_EQ(read.display,
            (common::GameDisplay{common::BestResolutionForScreen(1600, 900).Index, 1, "acc", 3}));
  EXPECT_TRUE(common::LoadDisplayPrefs(f.ctx->layout.DisplayPrefs).use_recommended);
  EXPECT_FALSE(model.st.overlay.settingsOpen);
  EXPECT_FALSE(model.st.overlay.resolutionListOpen);
  ASSERT_EQ(f.window.boxes().size(), 1u);
  EXPECT_EQ(f.window.boxes()[0].text,
            "Configuración de pantalla guardada.\n\nSe aplicará al iniciar el juego.");
  EXPECT_EQ(f.window.boxes()[0].icon, BoxIcon::kInformation);
}

// A LauncherOption.if that cannot be replaced (here a folder in its place,
// which even an administrator cannot overwrite).
TEST_F(WindowModelTest, ApplyFailureKeepsTheOverlayAndChoices) {
  // A folder that holds an entry sits where the file should be, so the LauncherOption write fails.
  std::filesystem::create_directories(f.ctx->layout.LauncherOption);
  std::filesystem::create_directories(f.ctx->layout.LauncherOption + "/x");
  openOverlay();
  click(1000, 200);  // windowed
  model.st.overlay.selectedResolution = 3;
  click(1200, 720);
  ASSERT_EQ(f.window.boxes().size(), 1u);
  EXPECT_TRUE(f.window.boxes()[0].text.starts_with("No se pudo guardar LauncherOption.if:\n"));
  EXPECT_EQ(f.window.boxes()[0].caption, "Configuración");
  EXPECT_EQ(f.window.boxes()[0].icon, BoxIcon::kError);
  EXPECT_TRUE(model.st.overlay.settingsOpen);
  EXPECT_EQ(model.st.overlay.selectedWindowMode, 1);
  EXPECT_EQ(model.st.overlay.selectedResolution, 3);
  // After the failed LauncherOption write, the DisplayPrefs file has not been created.
  EXPECT_FALSE(std::filesystem::exists(f.ctx->layout.DisplayPrefs));
}

}  // namespace
}  // namespace launcher::ui
