#include "launcher/run/patch_run.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "common/base/format.h"
#include "common/base/signed_document.h"
#include "common/base/text.h"
#include "common/base/version.h"
#include "common/cms/access.h"
#include "common/cms/endpoint.h"
#include "common/cms/payload.h"
#include "common/config/config.h"
#include "common/config/signed_state.h"
#include "common/patcher/client_lock.h"
#include "common/patcher/installed_manifest.h"
#include "common/patcher/leftovers.h"
#include "common/patcher/manifest_fetch.h"
#include "common/patcher/patch_loop.h"
#include "launcher/run/installed_client.h"
#include "launcher/run/self_update_flow.h"
#include "launcher/state/signed_play.h"

namespace launcher {
namespace {

using common::Sprintf;

constexpr std::string_view kCaption = "Actualizador";
constexpr std::string_view kMinimumVersionCaption = "Actualización requerida";
constexpr std::string_view kResumeHint =
    "\n\nNo se eliminó ningún archivo del cliente. Vuelve a pulsar ACTUALIZAR para reanudar.";
constexpr std::string_view kDisabledRequired =
    "El actualizador está deshabilitado en el CMS y el cliente actualizado es obligatorio.";
constexpr std::string_view kMissingEndpoints =
    "El CMS no entregó manifest_url o files_base_url. Revisa /admin/launcher.";
// After the patcher's text of a file in use: the run that follows the game's
// end (or the next background run) swaps the kept download in.
constexpr std::string_view kInUseOutro =
    " Se aplicará al cerrar el juego, sin descargarla de nuevo.";

// The box an interactive run ends with.
struct FinalBox {
  std::string text;
  BoxIcon icon = BoxIcon::kInformation;
  std::string_view caption = kCaption;
};

// How a run that cannot go on ends.
struct Stop {
  std::string_view state;  // the record's message
  std::string error;       // LastError, and what the box says after boxIntro
  std::string log;         // the log line
  std::string_view boxIntro;
  BoxIcon icon = BoxIcon::kError;
  std::string_view caption = kCaption;
  std::string_view file;          // the record's current file
  std::string_view boxOutro;      // after the error
};

// One run's shared values and the ways it ends.
class Run {
 public:
  // checkLauncher: whether the run looks for a newer launcher build.
  Run(LauncherContext& ctx, bool interactive, bool checkLauncher)
      : ctx_(ctx), interactive_(interactive), checkLauncher_(checkLauncher) {}

  // The run's work; the box it ends with, when interactive.
  std::optional<FinalBox> Execute();

 private:
  void State(std::string_view message, double progress, std::string_view lastError = "") {
    patchUIState s;
    s.Message = message;
    s.Progress = progress;
    s.LastError = lastError;
    ctx_.patch.setPatchState(s);
  }
  // The state of a run that ended with the client matching: files (and
  // bytes, when some were fetched) all done.
  void Done(std::string message, int64_t files, int64_t bytes = 0) {
    patchUIState s;
    s.Message = std::move(message);
    s.Progress = kProgressDone;
    s.FilesDone = s.FilesTotal = files;
    s.BytesDone = s.BytesTotal = bytes;
    ctx_.patch.setPatchState(s);
  }
  void Gate(int32_t gate) { ctx_.patch.patchGate.store(gate); }
  void Box(std::string text, BoxIcon icon, std::string_view caption = kCaption) {
    box_ = FinalBox{std::move(text), icon, caption};
  }
  // The one way a run ends blocked: the gate, the state, the log line and
  // the box.
  void EndBlocked(const Stop& stop) {
    Gate(patchGateBlocked);
    ctx_.log(stop.log);
    patchUIState s;
    s.Message = stop.state;
    s.CurrentFile = stop.file;
    s.LastError = stop.error;
    ctx_.patch.setPatchState(s);
    Box(std::string(stop.boxIntro) + stop.error + std::string(stop.boxOutro), stop.icon,
        stop.caption);
  }
  // A failure while fetching or applying files: the client is as before,
  // and the box says so.
  void EndIncomplete(std::string message) {
    EndBlocked({"Actualización incompleta", message, "PATCH ERROR: " + message, "",
                BoxIcon::kError, kCaption, "", kResumeHint});
  }
  // The loop stopped at a file another program holds: nothing to resume by
  // hand while it does, so the box says what happens next, and the log
  // keeps the system's words.
  void EndInUse(const common::Error& error) {
    ctx_.patch.fileInUse.store(1);
    const std::string text = error.message() + std::string(kInUseOutro);
    const std::string system = error.cause() != nullptr ? error.cause()->message() : "";
    EndBlocked({"Actualización incompleta", text, "PATCH ERROR: " + text + " (" + system + ")", "",
                BoxIcon::kWarning});
  }
  // Opens the gate of a run that ended well; in a realm that signs only
  // while the signed documents last accepted are unexpired (the unsigned
  // payload's optional update or switched-off patcher cannot extend that).
  // Returns false when the run ended blocked instead.
  bool OpenGate();
  // The client matches manifest, fetched as document: the record of the
  // manifest installed.
  void Installed(std::string_view document);

  // The CMS could not be reached (stop, error) while offline play is allowed:
  // a client that still matches the manifest this launcher last installed
  // opens the gate, any other ends the run as stop says.
  void PlayOffline(const Stop& stop, const common::Error& error);
  // A signed manifest refused as older than the one last accepted (error): a
  // client that still matches that one stays playable. Returns false when it
  // does not, and the run ends as for any refused manifest.
  bool KeepAfterOlderManifest(const std::string& error);

  // Whether this run looks for a new launcher build: the start-up run and
  // ACTUALIZAR always, a background run only to renew a signed launcher
  // update document that is about to expire.
  bool LooksForLauncher();
  // Returns false when the run ends here.
  bool SelfUpdateAndMinimumVersion(common::http::Client& client,
                                   const common::LauncherPayload& payload);
  void PatchClient(common::http::Client& client, const common::LauncherPayload& payload);
  void DownloadPhase(common::http::Client& client, const common::Config& config,
                     const common::LauncherPayload& payload, const common::PatchManifest& manifest,
                     std::string_view document, std::vector<common::PatchFile> needed);

  LauncherContext& ctx_;
  const bool interactive_;
  const bool checkLauncher_;
  std::optional<FinalBox> box_;
};

// What the run shows of the per-file loop: the download and apply states
// and the log lines. The record is kept between calls so a chunk's update
// allocates nothing.
class RunObserver : public common::PatchLoopObserver {
 public:
  RunObserver(LauncherContext& ctx, size_t files, int64_t total) : ctx_(ctx) {
    state_.FilesTotal = static_cast<int64_t>(files);
    state_.BytesTotal = total;
  }

  void FileAddress(const common::PatchFile& f, std::string_view url) override {
    ctx_.log("PATCH download " + f.Path + " <- " + std::string(url));
  }
  void FileProgress(size_t index, const common::PatchFile& f, int64_t done) override {
    if (index != index_ || downloading_.empty()) {
      index_ = index;
      downloading_ = Sprintf("Descargando %d/%d", index + 1, state_.FilesTotal);
    }
    Publish(downloading_, f, static_cast<int64_t>(index), done);
  }
  void Retrying(const common::PatchFile& f, int attempt) override {
    ctx_.log(Sprintf("PATCH retry %d/%d %s", attempt, common::kPatchDownloadAttempts, f.Path));
  }
  void AttemptFailed(const common::PatchFile&, int attempt, std::string_view url,
                     const common::Error& e) override {
    ctx_.log(Sprintf("PATCH download attempt %d failed url=%s error=%v", attempt, url, e));
  }
  void FallBack(const common::PatchFile& f, const common::Error& why) override {
    ctx_.log(Sprintf("PATCH full download %s: %v", f.Path, why));
  }
  void SingleRanges(const common::PatchFile& f, std::string_view host,
                    const common::Error& why) override {
    ctx_.log(Sprintf("PATCH single ranges %s (%s): %v", host, f.Path, why));
  }
  void FileFetched(const common::PatchFile&, const common::PatchTransfer& t) override {
    totals_.Add(t);
  }
  void FileTransfer(const common::PatchFile& f, const common::PatchTransfer& t) override {
    ctx_.log("PATCH " + common::PatchTransferLine(f, t));
  }
  void FileApplied(size_t index, const common::PatchFile& f, int64_t done) override {
    Publish(Sprintf("Aplicando %d/%d", index + 1, state_.FilesTotal), f,
            static_cast<int64_t>(index) + 1, done);
  }
  bool StopRequested() override { return ctx_.state.quitting.load() != 0; }

  // "transferred=T fell_back=N", with the reasons when N > 0: the wire's
  // side of the run's PATCH OK line.
  std::string TotalsFields() const {
    const std::string reasons = totals_.Reasons();
    return Sprintf("transferred=%d fell_back=%d%s", totals_.transferred(), totals_.fell_back(),
                   reasons.empty() ? "" : " (" + reasons + ")");
  }

 private:
  void Publish(std::string_view message, const common::PatchFile& f, int64_t filesDone,
               int64_t done) {
    state_.Message.assign(message);
    state_.CurrentFile.assign(f.Path);
    state_.FilesDone = filesDone;
    state_.BytesDone = done;
    state_.Progress = kProgressDownload.at(done, state_.BytesTotal);
    ctx_.patch.setPatchState(state_);
  }

  LauncherContext& ctx_;
  patchUIState state_;
  common::PatchRunTotals totals_;
  size_t index_ = 0;
  std::string downloading_;  // "Descargando k/n", made once per file
};

std::optional<FinalBox> Run::Execute() {
  State("Preparando actualización...", kProgressPreparing);
  if (auto config = ctx_.reloadConfig()) {
    ctx_.state.setConfig(std::move(*config));
  } else {
    ctx_.log("PATCH config warning: " + config.error().message());
  }
  auto config = ctx_.state.config();
  ctx_.log(Sprintf("PATCH start launcher=%s api=%s interactive=%t", common::LauncherVersion,
                   config->APIURL, interactive_));

  // One client for every request of the run, so the connection is reused.
  auto client = ctx_.newClient(std::chrono::milliseconds(kPatchRunExchangeLimit));
  auto payload = common::FetchPayload(*client, *config);
  if (!payload) {
    const std::string error = payload.error().message();
    const Stop stop{"No se pudo consultar el CMS", error, "PATCH ERROR CMS: " + error,
                    "No se pudo consultar el CMS:\n"};
    if (config->AllowLaunchWhenAPIOffline) {
      PlayOffline(stop, payload.error());
    } else {
      EndBlocked(stop);
    }
  } else {
    ctx_.state.publishPayload(*payload);
    ctx_.patch.setRunPatchVersion(payload->Patcher.Version);
    ctx_.window.invalidate();

    const common::Patcher& patcher = payload->Patcher;
    const common::LauncherUpdate& update = payload->LauncherUpdate;
    ctx_.log(Sprintf("PATCH config enabled=%t version=%s manifest=%s files=%s", patcher.Enabled,
                     patcher.Version, patcher.ManifestURL, patcher.FilesBaseURL));
    ctx_.log(Sprintf("SELFUPDATE config enabled=%t version=%s manifest=%s", update.Enabled,
                     update.Version, update.ManifestURL));
    // Held from here to the last file swapped in: the self-update writes
    // beside the launcher, and what another run would write would make this
    // one's verification stale. A hand-over ends the process with it held;
    // the helper takes it in turn.
    if (auto lock = common::LockClientFolder(ctx_.layout.Dir); !lock) {
      const std::string error = lock.error().message();
      EndBlocked({"Otra actualización en curso", error, "PATCH STOP client folder busy: " + error});
    } else if (SelfUpdateAndMinimumVersion(*client, *payload)) {
      PatchClient(*client, *payload);
    }
  }
  if (!interactive_) return std::nullopt;
  return std::move(box_);
}

bool Run::OpenGate() {
  auto keys = common::UpdateSigningKeys(*ctx_.state.config());
  if (keys && keys->empty()) {
    ctx_.patch.openGate(std::nullopt);
    return true;
  }
  auto limit = lastAcceptedPlayLimit(common::SignedStateFile(ctx_.layout.SignedState));
  if (!limit) {
    const std::string error = limit.error().message();
    EndBlocked({"Error de actualización", error, "PATCH ERROR signed state: " + error});
    return false;
  }
  if (auto block = signedPlayBlock(*limit, ctx_.utcNow())) {
    EndBlocked({block->state, block->text, block->log, "", BoxIcon::kWarning});
    return false;
  }
  ctx_.patch.openGate(*limit);
  return true;
}

void Run::Installed(std::string_view document) {
  if (auto st = common::RecordInstalledManifest(ctx_.layout.InstalledManifest, document); !st) {
    ctx_.log("PATCH installed manifest warning: " + st.error().message());
  }
}

void Run::PlayOffline(const Stop& stop, const common::Error& error) {
  std::expected<common::PatchManifest, std::string> kept;
  // Held while the client is read, as in any run: another launcher's swaps
  // would make what is read here stale.
  if (auto lock = common::LockClientFolder(ctx_.layout.Dir); !lock) {
    kept = std::unexpected(lock.error().message());
  } else {
    kept = installedClientMatch(ctx_, interactive_);
  }
  if (!kept) {
    EndBlocked(stop);
    ctx_.log("PATCH offline play refused: " + kept.error());
    return;
  }
  ctx_.log(stop.log);
  if (!OpenGate()) return;
  // The label then says CMS SIN CONEXIÓN, not what the last payload said.
  ctx_.state.publishPayloadError(error);
  const int64_t n = static_cast<int64_t>(kept->Files.size());
  Done("Sin conexión · cliente " + kept->Version, n);
  ctx_.log(Sprintf("PATCH offline: the client matches the version installed (%s, %d files); "
                   "launch=enabled",
                   common::Shorten(kept->Version), n));
  Box(Sprintf("No se pudo consultar el CMS:\n%s\n\nEl cliente coincide con la versión "
              "instalada (%s): puedes jugar sin conexión.",
              stop.error, common::Shorten(kept->Version)),
      BoxIcon::kWarning);
}

bool Run::KeepAfterOlderManifest(const std::string& error) {
  auto last =
      common::SignedStateFile(ctx_.layout.SignedState).LastAccepted(common::SignedKind::kPatchManifest);
  std::expected<common::PatchManifest, std::string> kept;
  if (!last) {
    kept = std::unexpected(last.error().message());
  } else if (!*last) {
    kept = std::unexpected(std::string("no signed manifest accepted yet"));
  } else {
    kept = installedClientMatch(ctx_, interactive_, *last);
  }
  if (!kept) {
    ctx_.log("PATCH older manifest refused and the client not kept: " + kept.error());
    return false;
  }
  ctx_.patch.setRunPatchVersion(kept->Version);
  if (!OpenGate()) return true;
  const int64_t n = static_cast<int64_t>(kept->Files.size());
  Done("Cliente actualizado · " + kept->Version, n);
  ctx_.log(Sprintf("PATCH WARNING %s; the client kept matches the last accepted manifest "
                   "version=%s sequence=%d; launch=enabled",
                   error, common::Shorten(kept->Version), (*last)->sequence));
  Box(Sprintf("El servidor entregó un manifest firmado más antiguo que el ya aceptado y no se "
              "usó:\n%s\n\nEl cliente sigue en la versión %s, la del último parche aceptado: "
              "puedes jugar.",
              error, common::Shorten(kept->Version)),
      BoxIcon::kWarning);
  return true;
}

bool Run::LooksForLauncher() {
  if (checkLauncher_) return true;
  // In a realm that signs, the launcher update document last accepted bounds
  // play: a background run renews it before it runs out.
  auto keys = common::UpdateSigningKeys(*ctx_.state.config());
  if (!keys || keys->empty()) return false;
  auto due = launcherDocumentDue(common::SignedStateFile(ctx_.layout.SignedState), ctx_.utcNow());
  if (!due) return false;
  ctx_.log("SELFUPDATE checked in a background run: the signed launcher-update document expires "
           "at " + common::FormatUtcTime(*due));
  return true;
}

bool Run::SelfUpdateAndMinimumVersion(common::http::Client& client,
                                      const common::LauncherPayload& payload) {
  if (!LooksForLauncher()) {
    ctx_.log("SELFUPDATE not checked in a background run");
  } else if (auto st = maybeSelfUpdate(ctx_, client, payload); !st) {
    const std::string error = st.error().message();
    EndBlocked({"No se pudo actualizar el launcher", error, "SELFUPDATE ERROR: " + error,
                "No se pudo verificar o actualizar el launcher:\n"});
    return false;
  }
  if (auto required = common::UnmetMinimumLauncherVersion(payload.Access)) {
    EndBlocked({"Actualización del launcher requerida",
                "Este servidor requiere Launcher " + *required +
                    " o superior. Publica esa versión en el self-updater y pulsa ACTUALIZAR.",
                Sprintf("ACCESS minimum launcher blocked current=%s required=%s",
                        common::LauncherVersion, *required),
                "", BoxIcon::kWarning, kMinimumVersionCaption, kLauncherLabel});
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
      if (!OpenGate()) return;
      State("Actualización del cliente opcional", kProgressDone);
      ctx_.log("PATCH optional and disabled; launch file gate ready");
      return;
    }
    EndBlocked({"Actualizador obligatorio deshabilitado", std::string(kDisabledRequired),
                "PATCH STOP disabled required=true", "", BoxIcon::kWarning});
    return;
  }
  if (common::TrimSpace(patcher.ManifestURL).empty() ||
      common::TrimSpace(patcher.FilesBaseURL).empty()) {
    EndBlocked({"Configuración del patcher incompleta", std::string(kMissingEndpoints),
                "PATCH STOP missing endpoints"});
    return;
  }

  auto config = ctx_.state.config();
  State("Descargando manifest...", kProgressManifest);
  ctx_.log("PATCH manifest_url=" + common::ResolvePatchEndpoint(config->APIURL, patcher.ManifestURL));
  ctx_.log("PATCH files_base_url=" +
           common::ResolvePatchEndpoint(config->APIURL, patcher.FilesBaseURL));
  common::SignedStateFile accepted(ctx_.layout.SignedState);
  // Fetched and taken apart, so that the document as served can be kept
  // once installed.
  auto document = common::FetchPatchManifestDocument(client, patcher.ManifestURL, *config);
  auto manifest = document ? common::AcceptPatchManifest(*document, *config, accepted)
                           : common::Result<common::PatchManifest>(common::Fail(document.error()));
  if (!manifest) {
    const std::string error = manifest.error().message();
    if (common::IsOlderSignedSequence(manifest.error()) && KeepAfterOlderManifest(error)) return;
    if (optional) {
      ctx_.log("PATCH ERROR manifest: " + error);
      if (!OpenGate()) return;
      State("No se pudo comprobar actualización opcional", kProgressDone, error);
      return;
    }
    EndBlocked({"Error de actualización", error, "PATCH ERROR manifest: " + error,
                "No se pudo leer el manifest de actualización:\n"});
    return;
  }

  // The run's version from here on is the manifest's, whatever the payload
  // announced: the refresh tries again later when a cache served an older
  // one (refresh.h).
  ctx_.patch.setRunPatchVersion(manifest->Version);
  const int64_t n_all = static_cast<int64_t>(manifest->Files.size());
  ctx_.log(Sprintf("PATCH manifest version=%s files=%d", manifest->Version, n_all));
  auto leftovers = common::ClearPatchLeftovers(ctx_.layout.Dir, *manifest);
  if (!leftovers) {
    const std::string error = leftovers.error().message();
    EndBlocked({"Error al verificar cliente", error, "PATCH ERROR leftovers: " + error,
                "No se pudo verificar el cliente:\n"});
    return;
  }
  for (const common::PatchLeftover& l : *leftovers) {
    ctx_.log("PATCH leftover " + l.path + ": " + l.action);
  }
  auto needed = verifyClient(ctx_, *manifest, interactive_);
  if (!needed) {
    const std::string error = needed.error().message();
    EndBlocked({"Error al verificar cliente", error, "PATCH ERROR verify: " + error,
                "No se pudo verificar el cliente:\n"});
    return;
  }
  ctx_.log(Sprintf("PATCH needed=%d total=%d", needed->size(), n_all));
  if (needed->empty()) {
    Installed(*document);
    if (!OpenGate()) return;
    Done("Cliente actualizado · " + manifest->Version, n_all);
    ctx_.log(Sprintf("PATCH OK version=%s files=0 bytes=0 transferred=0 fell_back=0 launch=enabled",
                     manifest->Version));
    // The box shows the version cut like a text in an error: it may be
    // megabytes long, which a message box would lay out whole.
    Box(Sprintf("El cliente ya coincide con el parche publicado.\n\nVersión: %s\nArchivos "
                "verificados: %d",
                common::Shorten(manifest->Version), n_all),
        BoxIcon::kInformation);
    return;
  }
  DownloadPhase(client, *config, payload, *manifest, *document, std::move(*needed));
}

void Run::DownloadPhase(common::http::Client& client, const common::Config& config,
                        const common::LauncherPayload& payload,
                        const common::PatchManifest& manifest, std::string_view document,
                        std::vector<common::PatchFile> needed) {
  // The client differs from what the server publishes: JUGAR waits for the
  // files (a background run kept the gate as it was until now).
  Gate(patchGatePending);
  const int64_t n = static_cast<int64_t>(needed.size());
  auto total = common::PatchBytesTotal(needed);
  if (!total) {
    EndIncomplete("Error al verificar cliente: " + total.error().message());
    return;
  }
  RunObserver observer(ctx_, needed.size(), *total);
  common::PatchLoopInput input{config.APIURL, payload.Patcher.FilesBaseURL, ctx_.layout.Dir,
                               std::move(needed)};
  input.connections = config.DownloadConnections;
  input.new_client = [this] {
    return ctx_.newClient(std::chrono::milliseconds(kPatchRunExchangeLimit));
  };
  if (auto st = common::RunPatchLoop(client, ctx_.clock, input, observer); !st) {
    if (common::IsPatchFileInUse(st.error())) {
      EndInUse(st.error());
      return;
    }
    // The loop's message already reads "<context>: <error>".
    EndIncomplete(st.error().message());
    return;
  }
  Installed(document);
  if (!OpenGate()) return;
  Done("Actualización completada · " + manifest.Version, n, *total);
  ctx_.log(Sprintf("PATCH OK version=%s files=%d bytes=%d %s launch=enabled", manifest.Version, n,
                   *total, observer.TotalsFields()));
  Box(Sprintf("Actualización completada.\n\nVersión: %s\nArchivos actualizados: %d\nDescargado: %s",
              common::Shorten(manifest.Version), n, formatPatchBytes(*total)),
      BoxIcon::kInformation);
}

void RunOnce(LauncherContext& ctx, bool interactive, bool checkLauncher) {
  if (!ctx.patch.beginRun(interactive)) return;
  // ACTUALIZAR asks for a verification: JUGAR waits for it. A background
  // run leaves the gate as it is until it knows files must be fetched (the
  // start-up run begins on the gate's first value, pending).
  if (interactive) ctx.patch.patchGate.store(patchGatePending);
  ctx.patch.fileInUse.store(0);
  std::optional<FinalBox> box = Run(ctx, interactive, checkLauncher).Execute();
  ctx.patch.endRun();
  ctx.window.invalidate();
  // Only now: the run has ended, its gate and state are final and every lock
  // of the run is released, so a box left open holds back no background run
  // and keeps no other launcher waiting, and the screen shows the outcome.
  if (box) ctx.window.box(box->text, box->caption, box->icon);
}

}  // namespace

void runPatchUpdate(LauncherContext& ctx, bool interactive) {
  RunOnce(ctx, interactive, /*checkLauncher=*/true);
}

// A new launcher build is taken at start and at ACTUALIZAR: its hand-over
// ends the running launcher, which a player who left it open beside the
// game did not ask for.
void runAnnouncedPatchUpdate(LauncherContext& ctx) {
  RunOnce(ctx, /*interactive=*/false, /*checkLauncher=*/false);
}

}  // namespace launcher
