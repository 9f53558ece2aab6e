#pragma once
// Where the launcher's own files lie: everything beside its executable. The
// program computes this once at start from its executable's path and hands
// it down; tools and tests build it for any folder.

#include <string>
#include <string_view>

#include "common/base/launcher_owned_files.h"

namespace common {

struct InstallLayout {
  std::string Executable;      // the launcher executable
  std::string Dir;             // its folder: the client root
  std::string ConfigFile;      // BrightfoldLauncher.json
  std::string UILog;           // BrightfoldLauncher_ui.log
  std::string LauncherOption;  // LauncherOption.if, the game's display settings
  std::string DisplayPrefs;    // BrightfoldDisplay.json
  std::string AssetsDir;       // BrightfoldLauncherAssets
  std::string SignedState;     // BrightfoldSignedState.json (signed_state.h)
  std::string VerifyCache;     // BrightfoldVerifyCache.json (verify_cache.h)
  // BrightfoldInstalled.json, the manifest last installed (installed_manifest.h)
  std::string InstalledManifest;
};

// The layout of an executable at executable_path.
InstallLayout LayoutForExecutable(std::string_view executable_path);

// The layout of the running executable (its folder "." when the path cannot
// be had, as ExecutableDir).
InstallLayout RunningInstallLayout();

}  // namespace common
