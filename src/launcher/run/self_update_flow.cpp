#include "launcher/run/self_update_flow.h"

#include <chrono>

#include "common/base/format.h"
#include "common/base/text.h"
#include "common/base/version.h"
#include "common/cms/endpoint.h"
#include "common/os/file.h"
#include "common/os/path.h"
#include "common/os/process.h"
#include "common/patcher/file_url.h"
#include "common/selfupdate/launcher_download.h"
#include "common/selfupdate/update_manifest_fetch.h"
#include "launcher/selfupdate/helper.h"

namespace launcher {
namespace {

using common::Errorf;
using common::Fail;
using common::Sprintf;

// The label of the launcher in the status bar, whatever its file is called.
constexpr std::string_view kLauncherLabel = "BrightfoldLauncher.exe";

std::string HelperPath(int64_t pid) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
  return common::os::JoinPath(common::os::TempDirectory(),
                              Sprintf("BrightfoldUpdater_%d_%d.exe", pid, ns));
}

}  // namespace

common::Status maybeSelfUpdate(LauncherContext& ctx, common::http::Client& client,
                               common::LauncherPayload payload) {
  const common::LauncherUpdate& update = payload.LauncherUpdate;
  if (!update.Enabled) {
    ctx.log("SELFUPDATE disabled");
    return {};
  }
  if (common::TrimSpace(update.ManifestURL).empty()) {
    return Fail(common::Error("autoactualización habilitada pero manifest_url está vacío"));
  }
  ctx.patch.setPatchState("Verificando launcher...", "", 0, 1, 0, 0, 1, "");
  auto config = ctx.state.config();
  ctx.log(Sprintf("SELFUPDATE check current=%s advertised=%s manifest=%s",
                  common::LauncherVersion, update.Version,
                  common::ResolvePatchEndpoint(config->APIURL, update.ManifestURL)));

  common::SignedStateFile accepted(ctx.layout.SignedState);
  auto manifest =
      common::FetchLauncherUpdateManifest(client, update.ManifestURL, *config, accepted);
  if (!manifest) {
    return Fail(Errorf("no se pudo leer el manifest del launcher: %w", manifest.error()));
  }
  const std::string sha = common::AsciiLower(manifest->SHA256);
  ctx.log(Sprintf("SELFUPDATE manifest version=%s size=%d sha=%s", manifest->Version,
                  manifest->Size, sha));
  if (common::CompareLauncherVersions(manifest->Version, common::LauncherVersion) <= 0) {
    ctx.log("SELFUPDATE current launcher is up to date");
    return {};
  }

  const std::string& exe = ctx.layout.Executable;
  if (exe.empty()) {
    return Fail(Errorf("no se pudo resolver el ejecutable actual: %w",
                       common::Error("ruta del ejecutable desconocida")));
  }
  const std::string staged = exe + std::string(kSelfUpdateStagedSuffix);
  (void)common::os::Remove(staged);

  std::string address = common::AddPatchCacheKey(
      common::ResolvePatchEndpoint(config->APIURL, manifest->FileURL), manifest->SHA256);
  ctx.log("SELFUPDATE download <- " + address);
  int64_t received = 0;
  const int64_t size = manifest->Size;
  auto downloaded = common::DownloadLauncherBinary(
      &client, address, staged,
      [&](int64_t chunk) {
        received += chunk;
        ctx.patch.setPatchState("Actualizando launcher...", kLauncherLabel, 0, 1, received, size,
                                5 + 90.0 * static_cast<double>(received) /
                                        static_cast<double>(std::max<int64_t>(1, size)),
                                "");
      },
      *manifest);
  if (!downloaded) {
    (void)common::os::Remove(staged);
    return Fail(Errorf("falló la descarga del launcher %s: %w", manifest->Version,
                       downloaded.error()));
  }

  const int64_t pid = common::os::CurrentProcessId();
  const std::string helper = HelperPath(pid);
  if (auto copied = copyFileExact(exe, helper); !copied) {
    (void)common::os::Remove(staged);
    return Fail(Errorf("no se pudo preparar helper de actualización: %w", copied.error()));
  }
  ctx.log("SELFUPDATE staged=" + staged);
  ctx.log("SELFUPDATE helper=" + helper);

  common::os::ProcessStart start;
  start.program = helper;
  start.args = selfUpdateHelperCommand(exe, staged, sha, manifest->Version, pid);
  start.working_dir = common::os::DirName(exe);
  start.hidden_window = true;
  if (auto started = common::os::StartProcess(start); !started) {
    (void)common::os::Remove(helper);
    (void)common::os::Remove(staged);
    return Fail(Errorf("no se pudo iniciar helper de actualización: %w", started.error()));
  }

  ctx.patch.setPatchState("Reiniciando launcher...", kLauncherLabel, 1, 1, size, size, 100, "");
  ctx.log("SELFUPDATE helper started; exiting current launcher");
  ctx.clock.SleepFor(std::chrono::milliseconds(250));
  ctx.window.exitProcess(0);
  return {};
}

}  // namespace launcher
