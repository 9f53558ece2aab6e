/*
 * POSIX entry: converts argc and argv for launcherMain and returns its exit code.
 */
#include "common/os/args.h"
#include "launcher/app.h"

int main(int argc, char** argv) {
  return launcher::launcherMain(common::os::CommandLineArgs(argc, argv));
}
