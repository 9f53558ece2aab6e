#include <windows.h>

#include "common/os/args.h"
#include "launcher/app.h"

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*command_line*/,
                    int /*show*/) {
  return launcher::launcherMain(common::os::CommandLineArgs(0, nullptr));
}
