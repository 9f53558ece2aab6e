#pragma once
// The running launcher's half of the self-update: at the start of a patch
// run, a newer published launcher is downloaded beside the executable, a
// copy of the launcher is started in helper mode to swap the files once this
// process has ended, and the process ends.

#include "common/base/error.h"
#include "common/cms/payload.h"
#include "common/net/http.h"
#include "common/patcher/paths.h"
#include "launcher/state/launcher_context.h"

namespace launcher {

// Checks payload.LauncherUpdate and, when the published manifest names a
// newer version, hands over to the helper and ends the process (through
// ctx.window.exitProcess, which a test's fake may let return: the function
// then returns success). Returns success without a hand-over when
// self-update is disabled, the launcher is current, the published file is
// this very build (same digest), or the same version and digest were handed
// over to already today (common::kSelfUpdateAttemptsFileName beside the launcher): a
// published build that does not report the version it is published under
// must not restart the launcher in a loop. Success too, logged as
// "SELFUPDATE skipped: no se puede preparar la actualización del launcher:
// hay una carpeta en ...", when a folder holding files stands where the
// staged download, the old launcher's backup or that record goes: the run
// goes on to its patch (an empty folder there is removed, and the update
// goes on). Otherwise the error of the
// failing step, with the staged file and helper copy removed:
// "autoactualización habilitada pero manifest_url está vacío",
// "no se pudo leer el manifest del launcher: %w",
// "no se pudo resolver el ejecutable actual: %w",
// "falló la descarga del launcher %s: %w",
// "no se pudo preparar helper de actualización: %w",
// "no se pudo iniciar helper de actualización: %w".
common::Status maybeSelfUpdate(LauncherContext& ctx, common::http::Client& client,
                               common::LauncherPayload payload);

// Removes the helper copies that earlier updates left in the temporary
// folder (on Windows a running program's file cannot be removed, and removal
// at the next restart needs administrator rights). A copy whose launcher
// still runs is kept; each removal leaves a log line.
void removeStaleHelperCopies(LauncherContext& ctx);

// The launcher as the status bar names it, whatever its file is called.
inline constexpr std::string_view kLauncherLabel = common::kLauncherExecutableName;

// The staged download's suffix, appended to the running executable's path;
// the patcher never writes a name ending in it.
inline constexpr std::string_view kSelfUpdateStagedSuffix = common::kSelfUpdateStagedSuffix;

}  // namespace launcher
