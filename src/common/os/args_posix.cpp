/*
 * Copies argv from index 1 on, as given; an argc of 1 or less gives none.
 */
#include "common/os/args.h"

namespace common::os {

std::vector<std::string> CommandLineArgs(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

}  // namespace common::os
