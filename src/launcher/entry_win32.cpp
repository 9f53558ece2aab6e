#include <windows.h>

#include "common/os/args.h"
#include "common/os/dll_search.h"
#include "launcher/app.h"

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*command_line*/,
                    int /*show*/) {
  // Before anything could load a DLL. The self-update helper, a copy of this
  // program in the temporary folder, starts here too.
  common::os::LoadDllsFromSystemFolderOnly();
  return launcher::launcherMain(common::os::CommandLineArgs(0, nullptr));
}
