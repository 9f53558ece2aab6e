#include "launcher/run/self_update_flow.h"

#include <charconv>
#include <chrono>
#include <optional>

#include "common/base/format.h"
#include "common/base/scope_exit.h"
#include "common/base/text.h"
#include "common/base/version.h"
#include "common/cms/endpoint.h"
#include "common/os/copy_file.h"
#include "common/os/file.h"
#include "common/os/file_info.h"
#include "common/os/file_sha256.h"
#include "common/os/path.h"
#include "common/os/process.h"
#include "common/patcher/file_url.h"
#include "common/selfupdate/launcher_download.h"
#include "common/selfupdate/update_manifest_fetch.h"
#include "launcher/run/self_update_attempts.h"
#include "launcher/selfupdate/helper.h"

namespace launcher {
namespace {

using common::Errorf;
using common::Fail;
using common::Sprintf;

constexpr std::string_view kHelperPrefix = "BrightfoldUpdater_";
constexpr std::string_view kHelperSuffix = ".exe";

// The process id and the wall time in nanoseconds make the name unique.
std::string HelperPath(int64_t pid, common::os::Clock& clock) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                clock.WallNow().time_since_epoch())
                .count();
  return common::os::JoinPath(common::os::TempDirectory(),
                              Sprintf("%s%d_%d%s", kHelperPrefix, pid, ns, kHelperSuffix));
}

// The process id in a helper copy's name "BrightfoldUpdater_<pid>_<ns>.exe",
// or nullopt for any other name.
std::optional<int64_t> HelperCopyPid(std::string_view name) {
  if (!name.starts_with(kHelperPrefix) || !name.ends_with(kHelperSuffix)) return std::nullopt;
  name.remove_prefix(kHelperPrefix.size());
  name.remove_suffix(kHelperSuffix.size());
  size_t sep = name.find('_');
  if (sep == std::string_view::npos || sep == 0 || sep + 1 == name.size()) return std::nullopt;
  auto digits = [](std::string_view d) {
    return d.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (!digits(name.substr(0, sep)) || !digits(name.substr(sep + 1))) return std::nullopt;
  int64_t pid = 0;
  auto [end, ec] = std::from_chars(name.data(), name.data() + sep, pid);
  if (ec != std::errc()) return std::nullopt;
  return pid;
}

// "YYYY-MM-DD" of the clock's calendar time, UTC.
std::string UtcDay(common::os::Clock& clock) {
  std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(clock.WallNow())};
  auto two = [](unsigned n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); };
  return std::to_string(static_cast<int>(day.year())) + "-" +
         two(static_cast<unsigned>(day.month())) + "-" + two(static_cast<unsigned>(day.day()));
}

// The launcher's download as the one file of the run's record.
void Progress(LauncherContext& ctx, std::string_view message, int64_t filesDone, int64_t done,
              int64_t size, double progress) {
  patchUIState s;
  s.Message = message;
  s.CurrentFile = kLauncherLabel;
  s.FilesDone = filesDone;
  s.FilesTotal = 1;
  s.BytesDone = done;
  s.BytesTotal = size;
  s.Progress = progress;
  ctx.patch.setPatchState(s);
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
  patchUIState checking;
  checking.Message = "Verificando launcher...";
  checking.FilesTotal = 1;
  checking.Progress = kProgressLauncherCheck;
  ctx.patch.setPatchState(checking);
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
  // The build published under a higher label may be this very build: handing
  // over to it would restart the launcher into the same question for ever.
  if (auto own = common::FileSHA256(exe); own && common::EqualFoldAscii(*own, sha)) {
    ctx.log(Sprintf("SELFUPDATE published launcher %s is this build (sha=%s); nothing to install",
                    manifest->Version, sha));
    return {};
  }
  const std::string attemptsPath =
      common::os::JoinPath(ctx.layout.Dir, common::kSelfUpdateAttemptsFileName);
  const SelfUpdateAttempt attempt{manifest->Version, sha, UtcDay(ctx.clock)};
  if (loadSelfUpdateAttempt(attemptsPath) == attempt) {
    ctx.log(Sprintf("SELFUPDATE version=%s sha=%s was already installed today and is asked for "
                    "again; not installing it before tomorrow",
                    manifest->Version, sha));
    return {};
  }
  const std::string staged = exe + std::string(kSelfUpdateStagedSuffix);
  // A folder where one of the update's files goes (left by a manifest that
  // used the name as a folder) would fail this update at every start and
  // end each run before its patch: an empty one goes, any other gives the
  // update up for this run, said in the log.
  for (const std::string& path :
       {staged, exe + std::string(kSelfUpdateBackupSuffix), attemptsPath}) {
    if (auto room = common::os::RemoveFolderInTheWay(path); !room) {
      ctx.log("SELFUPDATE skipped: no se puede preparar la actualización del launcher: " +
              room.error().message());
      return {};
    }
  }
  (void)common::os::Remove(staged);
  // Until the helper runs, nothing of this attempt may stay behind.
  common::ScopeExit removeStaged([&staged] { (void)common::os::Remove(staged); });

  std::string address = common::AddPatchCacheKey(
      common::ResolvePatchEndpoint(config->APIURL, manifest->FileURL), manifest->SHA256);
  ctx.log("SELFUPDATE download <- " + address);
  int64_t received = 0;
  const int64_t size = manifest->Size;
  auto downloaded = common::DownloadLauncherBinary(
      &client, address, staged,
      [&](int64_t chunk) {
        received += chunk;
        Progress(ctx, "Actualizando launcher...", 0, received, size,
                 kProgressLauncherDownload.at(received, size));
      },
      *manifest);
  if (!downloaded) {
    return Fail(Errorf("falló la descarga del launcher %s: %w", manifest->Version,
                       downloaded.error()));
  }

  const int64_t pid = common::os::CurrentProcessId();
  const std::string helper = HelperPath(pid, ctx.clock);
  common::ScopeExit removeHelper([&helper] { (void)common::os::Remove(helper); });
  if (auto copied = common::os::CopyFileExact(exe, helper); !copied) {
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
    return Fail(Errorf("no se pudo iniciar helper de actualización: %w", started.error()));
  }
  // The helper owns both files now.
  removeStaged.Dismiss();
  removeHelper.Dismiss();
  // Before this process ends: the launcher the helper starts must find it.
  if (auto saved = saveSelfUpdateAttempt(attemptsPath, attempt); !saved) {
    ctx.log("SELFUPDATE warning: the hand-over could not be recorded: " + saved.error().message());
  }

  Progress(ctx, "Reiniciando launcher...", 1, size, size, kProgressDone);
  ctx.log("SELFUPDATE helper started; exiting current launcher");
  ctx.clock.SleepFor(std::chrono::milliseconds(250));
  ctx.window.exitProcess(0);
  return {};
}

void removeStaleHelperCopies(LauncherContext& ctx) {
  const std::string temp = common::os::TempDirectory();
  auto entries = common::os::ListDir(temp);
  if (!entries) return;
  const int64_t self = common::os::CurrentProcessId();
  for (const common::os::DirEntry& e : *entries) {
    std::optional<int64_t> pid = HelperCopyPid(e.name);
    if (!pid) continue;
    // The name carries the pid of the launcher that made the copy: while it
    // lives, it may be about to start that helper. (A helper at work has its
    // file open on Windows, where removing it fails harmlessly.)
    if (*pid == self ||
        common::os::WaitForProcess(*pid, std::chrono::milliseconds(0)) ==
            common::os::WaitOutcome::kTimedOut) {
      continue;
    }
    const std::string path = common::os::JoinPath(temp, e.name);
    if (common::os::Remove(path)) ctx.log("SELFUPDATE removed stale helper copy " + path);
  }
}

}  // namespace launcher
