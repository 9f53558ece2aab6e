#include "launcher/ui/game_launch.h"

#include <string>

#include "common/display/game_path.h"
#include "common/os/file.h"

namespace launcher::ui {

void launchGame(WindowModel& w) {
  std::shared_ptr<const common::Config> config = w.ctx.state.config();
  common::GamePath where = common::ResolveGamePath(*config, w.ctx.layout.Dir);
  // Through the platform's own calls: a path built from UTF-8 text by the
  // standard library would be read in the ANSI code page on Windows.
  if (!common::os::Exists(where.executable)) {
    w.ctx.window.box("No se encontró el ejecutable del juego:\n" + where.executable, "Brightfold",
                     BoxIcon::kError);
    return;
  }
  GameStartResult started = w.shell.startGame(
      {where.executable, config->GameArguments, where.working_directory, config->RunGameAsAdmin});
  if (!started) {
    w.ctx.window.box("Windows no pudo iniciar el juego. Código: " + std::to_string(started.error()),
                     "Brightfold", BoxIcon::kError);
    return;
  }
  if (config->CloseOnLaunch) {
    w.shell.close();
    return;
  }
  if (*started) {
    w.ctx.log("PATCH game started; background runs wait until it ends");
    w.ctx.game.add(std::move(*started));
  }
  if (config->MinimizeOnLaunch) w.shell.minimize();
}

}  // namespace launcher::ui
