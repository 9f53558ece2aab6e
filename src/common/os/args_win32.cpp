/*
 * Ignores argc and argv, splits the process's UTF-16 command line instead, and narrows each
 * argument after the first to UTF-8.
 */
#include <windows.h>
#include <shellapi.h>

#include "common/os/args.h"
#include "common/os/win32_text.h"

namespace common::os {

std::vector<std::string> CommandLineArgs(int /*argc*/, char** /*argv*/) {
  std::vector<std::string> args;
  int n = 0;
  wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &n);
  // A command line that cannot be split gives no arguments.
  if (wargv == nullptr) return args;
  for (int i = 1; i < n; ++i) args.push_back(Narrow(wargv[i]));
  LocalFree(wargv);
  return args;
}

}  // namespace common::os
