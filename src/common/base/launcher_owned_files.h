#pragma once
// Every name the launcher owns in the client folder, in one table. The
// patcher never writes a path the table covers (IsProtectedName in
// patcher/paths.h), so a file the launcher starts to keep is protected by
// being listed here; every module that uses one of these names takes it from
// here.

#include <string_view>

namespace common {

// The launcher executable of the Windows build, the product's own name.
inline constexpr std::string_view kLauncherExecutableName = "BrightfoldLauncher.exe";
// The executable of the Linux development build: protected only on the
// platform it runs on (PlatformLauncherExecutableName), so it is no entry.
inline constexpr std::string_view kPosixLauncherExecutableName = "brightfold-launcher";

inline constexpr std::string_view kConfigFileName = "BrightfoldLauncher.json";
inline constexpr std::string_view kUILogFileName = "BrightfoldLauncher_ui.log";
// The game's display settings; copies beside it (".bak") share its start.
inline constexpr std::string_view kLauncherOptionFileName = "LauncherOption.if";
inline constexpr std::string_view kDisplayPrefsFileName = "BrightfoldDisplay.json";
inline constexpr std::string_view kAssetsFolderName = "BrightfoldLauncherAssets";
inline constexpr std::string_view kSignedStateFileName = "BrightfoldSignedState.json";
inline constexpr std::string_view kVerifyCacheFileName = "BrightfoldVerifyCache.json";
inline constexpr std::string_view kClientLockFileName = "BrightfoldPatch.lock";
inline constexpr std::string_view kPatchLeftoversFileName = "BrightfoldPatchLeftovers.json";
inline constexpr std::string_view kSelfUpdateAttemptsFileName = "BrightfoldSelfUpdate.json";
// The manifest the client last matched, as served (offline play, a replay).
inline constexpr std::string_view kInstalledManifestFileName = "BrightfoldInstalled.json";

// Suffixes of a patch's download file, of the record that says which
// manifest entry a kept download file belongs to, and of the old file's
// backup, appended to the target path; and of the block index a server
// publishes beside a file.
inline constexpr std::string_view kPatchTempSuffix = ".brightfold.tmp";
inline constexpr std::string_view kPatchPartialSuffix = ".brightfold.part";
inline constexpr std::string_view kPatchBackupSuffix = ".brightfold.bak";
inline constexpr std::string_view kBlockIndexSuffix = ".brightfold.idx";
// Suffixes of the self-update's files, appended to the launcher executable's
// path: the verified download waiting for the helper, and the old executable
// kept until the new one runs. A patch must never replace either between the
// check and the swap.
inline constexpr std::string_view kSelfUpdateStagedSuffix = ".brightfold.new";
inline constexpr std::string_view kSelfUpdateBackupSuffix = ".brightfold.old";

// How an entry covers a relative path, letter case aside: a file is the path
// itself, a folder is the path and everything below it, a prefix starts the
// path, a suffix ends it.
enum class LauncherFileKind { kFile, kFolder, kPrefix, kSuffix };

struct LauncherOwnedFile {
  std::string_view name;
  LauncherFileKind kind;
};

inline constexpr LauncherOwnedFile kLauncherOwnedFiles[] = {
    {kLauncherExecutableName, LauncherFileKind::kFile},
    {"BrightfoldLauncher_x86.exe", LauncherFileKind::kFile},
    {"BrightfoldLauncherConfig.exe", LauncherFileKind::kFile},
    {"BrightfoldLauncherConfig_x86.exe", LauncherFileKind::kFile},
    {kConfigFileName, LauncherFileKind::kFile},
    {kDisplayPrefsFileName, LauncherFileKind::kFile},
    {kUILogFileName, LauncherFileKind::kFile},
    // The log's older half (AppendLogLine's rotation).
    {"BrightfoldLauncher_ui.log.1", LauncherFileKind::kFile},
    {"BrightfoldLauncherConfig_crash.log", LauncherFileKind::kFile},
    {kLauncherOptionFileName, LauncherFileKind::kPrefix},
    {kClientLockFileName, LauncherFileKind::kFile},
    {kSelfUpdateAttemptsFileName, LauncherFileKind::kFile},
    {kSignedStateFileName, LauncherFileKind::kFile},
    {kVerifyCacheFileName, LauncherFileKind::kFile},
    {kPatchLeftoversFileName, LauncherFileKind::kFile},
    {kInstalledManifestFileName, LauncherFileKind::kFile},
    // The folder too: replacing it by a file loses everything in it.
    {kAssetsFolderName, LauncherFileKind::kFolder},
    // Backup folders at the root.
    {"_backup_launcher_", LauncherFileKind::kPrefix},
    {kPatchTempSuffix, LauncherFileKind::kSuffix},
    {kPatchPartialSuffix, LauncherFileKind::kSuffix},
    {kPatchBackupSuffix, LauncherFileKind::kSuffix},
    {kBlockIndexSuffix, LauncherFileKind::kSuffix},
    {kSelfUpdateStagedSuffix, LauncherFileKind::kSuffix},
    {kSelfUpdateBackupSuffix, LauncherFileKind::kSuffix},
};

}  // namespace common
