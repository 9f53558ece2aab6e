#include "common/display/game_path.h"

#include "common/os/winpath.h"

namespace common {

GamePath ResolveGamePath(const Config& c, std::string_view launcher_dir) {
  // On the Linux stand-in the launcher's folder is a native path; the Windows
  // rules clean it like any other and ToNative spells the result back.
  GamePath out;
  out.working_directory = winpath::IsAbs(c.WorkingDirectory)
                              ? c.WorkingDirectory
                              : winpath::ToNative(winpath::Join({launcher_dir, c.WorkingDirectory}));
  out.executable = winpath::IsAbs(c.GameExecutable)
                       ? c.GameExecutable
                       : winpath::ToNative(winpath::Join({out.working_directory, c.GameExecutable}));
  return out;
}

}  // namespace common
