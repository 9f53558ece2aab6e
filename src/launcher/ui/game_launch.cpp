#include "launcher/ui/game_launch.h"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "common/display/game_path.h"

namespace launcher::ui {

void launchGame(WindowModel& w) {
  std::shared_ptr<const common::Config> config = w.ctx.state.config();
  common::GamePath where = common::ResolveGamePath(*config, w.ctx.layout.Dir);
  std::error_code ec;
  std::filesystem::file_status status = std::filesystem::status(where.executable, ec);
  if (ec || !std::filesystem::exists(status)) {
    w.ctx.window.box("No se encontró el ejecutable del juego:\n" + where.executable, "Brightfold",
                     BoxIcon::kError);
    return;
  }
  std::optional<int64_t> failed = w.shell.startGame(
      {where.executable, config->GameArguments, where.working_directory, config->RunGameAsAdmin});
  if (failed) {
    w.ctx.window.box("Windows no pudo iniciar el juego. Código: " + std::to_string(*failed),
                     "Brightfold", BoxIcon::kError);
    return;
  }
  if (config->CloseOnLaunch) {
    w.shell.close();
  } else if (config->MinimizeOnLaunch) {
    w.shell.minimize();
  }
}

}  // namespace launcher::ui
