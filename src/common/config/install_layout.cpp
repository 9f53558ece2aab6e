/*
 * Derives every launcher-owned path from one executable path. The folder is DirName of that path,
 * and each name from launcher_owned_files is joined onto it. RunningInstallLayout supplies the
 * running executable's path.
 */
#include "common/config/install_layout.h"

#include "common/config/config.h"
#include "common/config/log_line.h"
#include "common/config/signed_state.h"
#include "common/os/file.h"
#include "common/os/path.h"

namespace common {

InstallLayout LayoutForExecutable(std::string_view executable_path) {
  InstallLayout l;
  l.Executable = std::string(executable_path);
  l.Dir = os::DirName(executable_path);
  l.ConfigFile = os::JoinPath(l.Dir, kConfigFileName);
  l.UILog = os::JoinPath(l.Dir, kUILogFileName);
  l.LauncherOption = os::JoinPath(l.Dir, kLauncherOptionFileName);
  l.DisplayPrefs = os::JoinPath(l.Dir, kDisplayPrefsFileName);
  l.AssetsDir = os::JoinPath(l.Dir, kAssetsFolderName);
  l.SignedState = os::JoinPath(l.Dir, kSignedStateFileName);
  l.VerifyCache = os::JoinPath(l.Dir, kVerifyCacheFileName);
  l.InstalledManifest = os::JoinPath(l.Dir, kInstalledManifestFileName);
  return l;
}

InstallLayout RunningInstallLayout() {
  auto exe = os::ExecutablePath();
  // When the path cannot be had, an empty text goes through the same joins, so every field is
  // still filled.
  return LayoutForExecutable(exe ? *exe : std::string());
}

}  // namespace common
