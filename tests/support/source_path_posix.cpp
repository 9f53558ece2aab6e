/*
 * Joins the source directory fixed at build time with relative.
 */
#include "support/stand_in_cms.h"

namespace testing_support {

std::string SourcePath(const std::string& relative) {
  return std::string(BRIGHTFOLD_SOURCE_DIR) + "/" + relative;
}

}  // namespace testing_support
