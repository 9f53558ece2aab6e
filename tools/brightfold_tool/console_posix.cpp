/*
 * Writes each text to standard output or standard error as raw bytes and flushes at once; terminal
 * detection asks isatty about standard error.
 */
#include <unistd.h>

#include <cstdio>

#include "commands.h"

namespace tool {

void PrintOut(const std::string& s) {
  std::fwrite(s.data(), 1, s.size(), stdout);
  std::fflush(stdout);
}

void PrintErr(const std::string& s) {
  std::fwrite(s.data(), 1, s.size(), stderr);
  std::fflush(stderr);
}

bool StderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace tool
