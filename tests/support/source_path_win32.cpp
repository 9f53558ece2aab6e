#include "support/stand_in_cms.h"

namespace testing_support {

// The Windows tests run under Wine, whose drive Z: is the build machine's
// root folder.
std::string SourcePath(const std::string& relative) {
  std::string path = "Z:" + std::string(BRIGHTFOLD_SOURCE_DIR) + "/" + relative;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

}  // namespace testing_support
