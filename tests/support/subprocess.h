#pragma once
// Runs a program to completion and captures what it printed, for tests of
// whole programs (brightfold-tool, the launcher).

#include <string>
#include <vector>

namespace testing_support {

struct RunResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs program with args; standard input is empty.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args);

// base with this platform's program extension ("x" gives x.exe on Windows).
std::string ExecutableFileName(const std::string& base);

// The path of a program built beside the test executable ("brightfold-tool"
// gives brightfold-tool.exe on Windows).
std::string SiblingProgram(const std::string& name);

// Runs brightfold-tool (built beside the test executable) with args.
RunResult RunTool(const std::vector<std::string>& args);

// The launcher built beside the test executable (BrightfoldLauncher.exe on
// Windows, brightfold-launcher elsewhere).
std::string LauncherProgram();

// The same launcher built as the next version, 1.4.0 (BrightfoldLauncherNext.exe
// on Windows, brightfold-launcher-next elsewhere).
std::string NextLauncherProgram();

}  // namespace testing_support
