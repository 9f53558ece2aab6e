#pragma once
// The program's command-line arguments as UTF-8 text, without the program
// name. On Windows they are read from the UTF-16 command line (argv would be
// in the ANSI code page).

#include <string>
#include <vector>

namespace common::os {

std::vector<std::string> CommandLineArgs(int argc, char** argv);

}  // namespace common::os
