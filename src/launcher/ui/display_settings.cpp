/*
 * Connects the settings overlay to its two files. Loading fills OverlayState from the game's
 * option file and the launcher's display preference. Applying writes the choices back and keeps
 * the account and language read at load.
 */
#include "launcher/ui/display_settings.h"

#include "common/base/launcher_owned_files.h"

namespace launcher::ui {

common::Resolution recommendedResolution(WindowModel& w) {
  ScreenSize screen = w.shell.screenSize();
  return common::BestResolutionForScreen(screen.width, screen.height);
}

void loadDisplayState(WindowModel& w) {
  OverlayState& o = w.st.overlay;
  // Kept in loadedDisplay because applyDisplay writes its Account and Language back, so the
  // overlay must be loaded before it is applied.
  w.st.loadedDisplay = common::ReadGameDisplay(w.ctx.layout.LauncherOption).display;
  o.selectedResolution = w.st.loadedDisplay.DevModeIndex;
  o.selectedWindowMode = w.st.loadedDisplay.WindowMode;
  o.useRecommended = common::LoadDisplayPrefs(w.ctx.layout.DisplayPrefs).use_recommended;
  if (o.useRecommended) o.selectedResolution = recommendedResolution(w).Index;
}

void applyDisplay(WindowModel& w) {
  OverlayState& o = w.st.overlay;
  // With recommended on, the screen is asked again here, so a screen change since opening counts.
  int64_t index = o.useRecommended ? recommendedResolution(w).Index : o.selectedResolution;
  common::Status written =
      common::WriteGameDisplay(w.ctx.layout.LauncherOption, index, o.selectedWindowMode,
                               w.st.loadedDisplay.Account, w.st.loadedDisplay.Language);
  if (!written) {
    w.ctx.window.box("No se pudo guardar " + std::string(common::kLauncherOptionFileName) + ":\n" +
                         written.error().message(),
                     "Configuración", BoxIcon::kError);
    return;
  }
  (void)common::SaveDisplayPrefs(w.ctx.layout.DisplayPrefs, o.useRecommended);
  // The cached state and the selection now match the file just written.
  w.st.loadedDisplay.DevModeIndex = index;
  w.st.loadedDisplay.WindowMode = o.selectedWindowMode;
  o.selectedResolution = index;
  o.settingsOpen = false;
  o.resolutionListOpen = false;
  w.ctx.window.invalidate();
  w.ctx.window.box("Configuración de pantalla guardada.\n\nSe aplicará al iniciar el juego.",
                   "Brightfold", BoxIcon::kInformation);
}

}  // namespace launcher::ui
