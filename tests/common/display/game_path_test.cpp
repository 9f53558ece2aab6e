/*
 * Tests how the configured working folder and game executable are resolved against the launcher's
 * folder. Relative paths are joined to it, while paths with a drive and separator, or UNC paths,
 * are kept. Joined results come out in the platform's native spelling.
 */
#include "common/display/game_path.h"

#include "common/config/install_layout.h"

#include <gtest/gtest.h>

#include "common/os/winpath.h"

namespace common {
namespace {

TEST(ResolveGamePathTest, JoinsRelativePathsAndKeepsAbsoluteOnes) {
  // The launcher's folder as the platform spells it.
  const std::string dir = winpath::ToNative("C:\\Games\\Realm\\Launcher");
  auto native = [](const char* p) { return winpath::ToNative(p); };
  struct Case {
    const char* name;
    const char* working;
    const char* game;
    std::string want_dir;
    std::string want_game;
  };
  // "\Game.exe", rooted with no drive, and "C:x", a drive with no separator, both count as
  // relative and are joined. An absolute working folder comes back exactly as given, dot included,
  // while the executable joined under it is cleaned.
  const Case cases[] = {
      {"defaults", ".", "StartGame.exe", dir, native("C:\\Games\\Realm\\Launcher\\StartGame.exe")},
      {"climbs one level into a folder", "..\\Client", "bin/Game.exe",
       native("C:\\Games\\Realm\\Client"), native("C:\\Games\\Realm\\Client\\bin\\Game.exe")},
      {"absolute game path is used as given", "..\\Client", "D:/Other/Game.exe",
       native("C:\\Games\\Realm\\Client"), "D:/Other/Game.exe"},
      {"absolute working folder is used as given", "E:\\Play\\.", "Game.exe", "E:\\Play\\.",
       native("E:\\Play\\Game.exe")},
      {"UNC game path is absolute", ".", "\\\\server\\share\\Game.exe", dir,
       "\\\\server\\share\\Game.exe"},
      {"a rooted path without drive is joined", ".", "\\Game.exe", dir,
       native("C:\\Games\\Realm\\Launcher\\Game.exe")},
      {"a drive without separator is joined", "C:x", "Game.exe",
       native("C:\\Games\\Realm\\Launcher\\C:x"), native("C:\\Games\\Realm\\Launcher\\C:x\\Game.exe")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Config cfg = DefaultConfig();
    cfg.WorkingDirectory = c.working;
    cfg.GameExecutable = c.game;
    GamePath got = ResolveGamePath(cfg, dir);
    EXPECT_EQ(got.working_directory, c.want_dir);
    EXPECT_EQ(got.executable, c.want_game);
  }
}

TEST(ResolveGamePathTest, DefaultsLieInTheLauncherFolder) {
  InstallLayout layout = RunningInstallLayout();
  // Uses the running test binary's own layout. The default working folder must equal the cleaned
  // executable folder.
  GamePath got = ResolveGamePath(DefaultConfig(), layout.Dir);
  EXPECT_EQ(got.working_directory, winpath::ToNative(winpath::Clean(ExecutableDir())));
  EXPECT_TRUE(got.executable.ends_with("StartGame.exe"));
}

}  // namespace
}  // namespace common
