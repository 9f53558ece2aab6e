/*
 * Runs the tool built beside the test executable through RunProgram.
 */
#include "support/subprocess.h"

namespace testing_support {

RunResult RunTool(const std::vector<std::string>& args) {
  return RunProgram(SiblingProgram("brightfold-tool"), args);
}

}  // namespace testing_support
