#include "launcher/run/patch_run.h"

#include <algorithm>

#include "common/base/format.h"
#include "common/base/text.h"
#include "common/base/version.h"
#include "common/cms/endpoint.h"
#include "common/cms/payload.h"
#include "common/patcher/client_lock.h"
#include "common/patcher/leftovers.h"
#include "common/patcher/manifest_fetch.h"
#include "common/patcher/patch_loop.h"
#include "common/patcher/verify.h"
#include "launcher/run/self_update_flow.h"

namespace launcher {
namespace {

using common::Sprintf;

constexpr std::string_view kCaption = "Actualizador";
constexpr std::string_view kMinimumVersionCaption = "Actualización requerida";
constexpr std::string_view kLauncherLabel = "BrightfoldLauncher.exe";
constexpr std::string_view kResumeHint =
    "\n\nNo se eliminó ningún archivo del cliente. Vuelve a pulsar ACTUALIZAR para reanudar.";
constexpr std::string_view kDisabledRequired =
    "El actualizador está deshabilitado en el CMS y el cliente actualizado es obligatorio.";
constexpr std::string_view kMissingEndpoints =
    "El CMS no entregó manifest_url o files_base_url. Revisa /admin/launcher.";

// One run's shared values and the ways it ends.
class Run {
 public:
  Run(LauncherContext& ctx, bool interactive) : ctx_(ctx), interactive_(interactive) {}

  void Execute();

 private:
  void State(std::string_view message, double progress, std::string_view lastError = "",
             std::string_view file = "", int64_t filesDone = 0, int64_t filesTotal = 0,
             int64_t bytesDone = 0, int64_t bytesTotal = 0) {
    ctx_.patch.setPatchState(message, file, filesDone, filesTotal, bytesDone, bytesTotal,
                             progress, lastError);
  }
  void Gate(int32_t gate) { ctx_.patch.patchGate.store(gate); }
  void Box(std::string_view text, BoxIcon icon, std::string_view caption = kCaption) {
    if (interactive_) ctx_.window.box(text, caption, icon);
  }
  // Blocked with message, the error as LastError, and the box text + error.
  void Blocked(std::string_view message, const std::string& error, std::string_view boxText) {
    Gate(patchGateBlocked);
    State(message, 0, error);
    Box(std::string(boxText) + error, BoxIcon::kError);
  }

  // Returns false when the run ends here.
  bool SelfUpdateAndMinimumVersion(common::http::Client& client,
                                   const common::LauncherPayload& payload);
  void PatchClient(common::http::Client& client, const common::LauncherPayload& payload);
  void DownloadPhase(common::http::Client& client, const common::Config& config,
                     const common::LauncherPayload& payload, const common::PatchManifest& manifest,
                     std::vector<common::PatchFile> needed);

  LauncherContext& ctx_;
  const bool interactive_;
};

// What the run shows of the per-file loop: the download and apply states
// and the log lines.
class RunObserver : public common::PatchLoopObserver {
 public:
  RunObserver(LauncherContext& ctx, size_t files, int64_t total)
      : ctx_(ctx), files_(static_cast<int64_t>(files)), total_(total) {}

  void FileAddress(const common::PatchFile& f, std::string_view url) override {
    ctx_.log("PATCH download " + f.Path + " <- " + std::string(url));
  }
  void FileProgress(size_t index, const common::PatchFile& f, int64_t done) override {
    if (index != index_ || message_.empty()) {
      index_ = index;
      message_ = Sprintf("Descargando %d/%d", index + 1, files_);
    }
    Publish(message_, f, static_cast<int64_t>(index), done);
  }
  void Retrying(const common::PatchFile& f, int attempt) override {
    ctx_.log(Sprintf("PATCH retry %d/%d %s", attempt, common::kPatchDownloadAttempts, f.Path));
  }
  void AttemptFailed(const common::PatchFile&, int attempt, std::string_view url,
                     const common::Error& e) override {
    ctx_.log(Sprintf("PATCH download attempt %d failed url=%s error=%v", attempt, url, e));
  }
  void FileApplied(size_t index, const common::PatchFile& f, int64_t done) override {
    Publish(Sprintf("Aplicando %d/%d", index + 1, files_), f, static_cast<int64_t>(index) + 1,
            done);
  }
  bool StopRequested() override { return ctx_.state.quitting.load() != 0; }

 private:
  void Publish(std::string_view message, const common::PatchFile& f, int64_t filesDone,
               int64_t done) {
    double progress =
        30 + 68 * static_cast<double>(done) / static_cast<double>(std::max<int64_t>(total_, 1));
    ctx_.patch.setPatchState(message, f.Path, filesDone, files_, done, total_, progress, "");
  }

  LauncherContext& ctx_;
  const int64_t files_;
  const int64_t total_;
  size_t index_ = 0;
  std::string message_;  // "Descargando k/n", made once per file
};

void Run::Execute() {
  State("Preparando actualización...", 0);
  std::optional<common::Error> reload_error;
  if (auto config = ctx_.reloadConfig(&reload_error)) {
    ctx_.state.setConfig(std::move(*config));
  } else {
    ctx_.log("PATCH config warning: " + reload_error->message());
  }
  auto config = ctx_.state.config();
  ctx_.log(Sprintf("PATCH start launcher=%s api=%s interactive=%t", common::LauncherVersion,
                   config->APIURL, interactive_));

  // One client for every request of the run, so the connection is reused.
  auto client = ctx_.newClient(std::chrono::milliseconds(kPatchRunExchangeLimit));
  auto payload = common::FetchPayload(*client, *config);
  if (!payload) {
    const std::string error = payload.error().message();
    ctx_.log("PATCH ERROR CMS: " + error);
    Blocked("No se pudo consultar el CMS", error, "No se pudo consultar el CMS:\n");
    return;
  }
  ctx_.state.publishPayload(*payload);
  ctx_.window.invalidate();

  const common::Patcher& patcher = payload->Patcher;
  const common::LauncherUpdate& update = payload->LauncherUpdate;
  ctx_.log(Sprintf("PATCH config enabled=%t version=%s manifest=%s files=%s", patcher.Enabled,
                   patcher.Version, patcher.ManifestURL, patcher.FilesBaseURL));
  ctx_.log(Sprintf("SELFUPDATE config enabled=%t version=%s manifest=%s", update.Enabled,
                   update.Version, update.ManifestURL));
  if (!SelfUpdateAndMinimumVersion(*client, *payload)) return;
  PatchClient(*client, *payload);
}

bool Run::SelfUpdateAndMinimumVersion(common::http::Client& client,
                                      const common::LauncherPayload& payload) {
  if (auto st = maybeSelfUpdate(ctx_, client, payload); !st) {
    const std::string error = st.error().message();
    Gate(patchGateBlocked);
    State("No se pudo actualizar el launcher", 0, error);
    ctx_.log("SELFUPDATE ERROR: " + error);
    Box("No se pudo verificar o actualizar el launcher:\n" + error, BoxIcon::kError);
    return false;
  }
  const common::AccessControl& access = payload.Access;
  if (access.MinimumLauncherVersionEnabled &&
      !common::TrimSpace(access.MinimumLauncherVersion).empty() &&
      common::CompareLauncherVersions(common::LauncherVersion, access.MinimumLauncherVersion) <
          0) {
    const std::string text = "Este servidor requiere Launcher " + access.MinimumLauncherVersion +
                             " o superior. Publica esa versión en el self-updater y pulsa "
                             "ACTUALIZAR.";
    Gate(patchGateBlocked);
    State("Actualización del launcher requerida", 0, text, kLauncherLabel);
    ctx_.log(Sprintf("ACCESS minimum launcher blocked current=%s required=%s",
                     common::LauncherVersion, access.MinimumLauncherVersion));
    Box(text, BoxIcon::kWarning, kMinimumVersionCaption);
    return false;
  }
  return true;
}

void Run::PatchClient(common::http::Client& client, const common::LauncherPayload& payload) {
  const common::Patcher& patcher = payload.Patcher;
  const bool optional = !payload.Access.ClientUpdateRequired &&
                        !common::TrimSpace(payload.Access.Status).empty();
  if (!patcher.Enabled) {
    if (optional) {
      Gate(patchGateReady);
      State("Actualización del cliente opcional", 100);
      ctx_.log("PATCH optional and disabled; launch file gate ready");
      return;
    }
    ctx_.log("PATCH STOP disabled required=true");
    Gate(patchGateBlocked);
    State("Actualizador obligatorio deshabilitado", 0, kDisabledRequired);
    Box(kDisabledRequired, BoxIcon::kWarning);
    return;
  }
  if (common::TrimSpace(patcher.ManifestURL).empty() ||
      common::TrimSpace(patcher.FilesBaseURL).empty()) {
    ctx_.log("PATCH STOP missing endpoints");
    Gate(patchGateBlocked);
    State("Configuración del patcher incompleta", 0, kMissingEndpoints);
    Box(kMissingEndpoints, BoxIcon::kError);
    return;
  }

  auto config = ctx_.state.config();
  State("Descargando manifest...", 2);
  ctx_.log("PATCH manifest_url=" + common::ResolvePatchEndpoint(config->APIURL, patcher.ManifestURL));
  ctx_.log("PATCH files_base_url=" +
           common::ResolvePatchEndpoint(config->APIURL, patcher.FilesBaseURL));
  common::SignedStateFile accepted(ctx_.layout.SignedState);
  auto manifest = common::FetchPatchManifest(client, patcher.ManifestURL, *config, accepted);
  if (!manifest) {
    const std::string error = manifest.error().message();
    ctx_.log("PATCH ERROR manifest: " + error);
    if (optional) {
      Gate(patchGateReady);
      State("No se pudo comprobar actualización opcional", 100, error);
      return;
    }
    Blocked("Error de actualización", error, "No se pudo leer el manifest de actualización:\n");
    return;
  }

  // Held from the verification to the last file swapped in: what another
  // run would write would make this one's verification stale.
  auto lock = common::LockClientFolder(ctx_.layout.Dir);
  if (!lock) {
    const std::string error = lock.error().message();
    ctx_.log("PATCH STOP client folder busy: " + error);
    Blocked("Otra actualización en curso", error, "");
    return;
  }

  const int64_t n_all = static_cast<int64_t>(manifest->Files.size());
  ctx_.log(Sprintf("PATCH manifest version=%s files=%d", manifest->Version, n_all));
  auto leftovers = common::ClearPatchLeftovers(ctx_.layout.Dir, *manifest);
  if (!leftovers) {
    const std::string error = leftovers.error().message();
    ctx_.log("PATCH ERROR leftovers: " + error);
    Blocked("Error al verificar cliente", error, "No se pudo verificar el cliente:\n");
    return;
  }
  for (const common::PatchLeftover& l : *leftovers) {
    ctx_.log("PATCH leftover " + l.path + ": " + l.action);
  }
  State("Verificando archivos...", 5, "", "", 0, n_all);
  auto needed = common::PatchFilesNeeded(
      ctx_.layout.Dir,
      [this](int64_t done, int64_t total) {
        double progress = total <= 0 ? 5
                                     : 5 + 25 * static_cast<double>(done) /
                                               static_cast<double>(total);
        State("Verificando archivos...", progress, "", "", done, total);
      },
      *manifest);
  if (!needed) {
    const std::string error = needed.error().message();
    ctx_.log("PATCH ERROR verify: " + error);
    Blocked("Error al verificar cliente", error, "No se pudo verificar el cliente:\n");
    return;
  }
  ctx_.log(Sprintf("PATCH needed=%d total=%d", needed->size(), n_all));
  if (needed->empty()) {
    Gate(patchGateReady);
    State("Cliente actualizado · " + manifest->Version, 100, "", "", n_all, n_all);
    ctx_.log(Sprintf("PATCH OK version=%s files=0 bytes=0 launch=enabled", manifest->Version));
    Box(Sprintf("El cliente ya coincide con el parche publicado.\n\nVersión: %s\nArchivos "
                "verificados: %d",
                manifest->Version, n_all),
        BoxIcon::kInformation);
    return;
  }
  DownloadPhase(client, *config, payload, *manifest, std::move(*needed));
}

void Run::DownloadPhase(common::http::Client& client, const common::Config& config,
                        const common::LauncherPayload& payload,
                        const common::PatchManifest& manifest,
                        std::vector<common::PatchFile> needed) {
  const int64_t n = static_cast<int64_t>(needed.size());
  auto total = common::PatchBytesTotal(needed);
  if (!total) {
    patchFailure(ctx_, interactive_, "Error al verificar cliente", &total.error());
    return;
  }
  RunObserver observer(ctx_, needed.size(), *total);
  common::PatchLoopInput input{config.APIURL, payload.Patcher.FilesBaseURL, ctx_.layout.Dir,
                               std::move(needed)};
  if (auto st = common::RunPatchLoop(client, ctx_.clock, input, observer); !st) {
    // The loop's message already reads "<context>: <error>".
    patchFailure(ctx_, interactive_, st.error().message(), nullptr);
    return;
  }
  Gate(patchGateReady);
  State("Actualización completada · " + manifest.Version, 100, "", "", n, n, *total, *total);
  ctx_.log(Sprintf("PATCH OK version=%s files=%d bytes=%d launch=enabled", manifest.Version, n,
                   *total));
  Box(Sprintf("Actualización completada.\n\nVersión: %s\nArchivos actualizados: %d\nDescargado: %s",
              manifest.Version, n, formatPatchBytes(*total)),
      BoxIcon::kInformation);
}

}  // namespace

void runPatchUpdate(LauncherContext& ctx, bool interactive) {
  int32_t idle = 0;
  if (!ctx.patch.patchRunning.compare_exchange_strong(idle, 1)) return;
  ctx.patch.patchGate.store(patchGatePending);
  Run(ctx, interactive).Execute();
  ctx.patch.patchRunning.store(0);
  ctx.window.invalidate();
}

void patchFailure(LauncherContext& ctx, bool interactive, std::string_view context,
                  const common::Error* error) {
  ctx.patch.patchGate.store(patchGateBlocked);
  std::string full(context);
  if (error != nullptr) full += ": " + error->message();
  ctx.log("PATCH ERROR: " + full);
  ctx.patch.setPatchState("Actualización incompleta", "", 0, 0, 0, 0, 0, full);
  if (interactive) ctx.window.box(full + std::string(kResumeHint), kCaption, BoxIcon::kError);
}

}  // namespace launcher
