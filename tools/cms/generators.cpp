#include "generators.h"

namespace cms {

common::Result<std::string> GeneratePatchManifest(const std::string&, const std::string&) {
  return common::Fail(common::Error("patch manifest generation is not wired yet"));
}

common::Result<std::string> GenerateLauncherManifest(const std::string&, const std::string&,
                                                     const std::string&) {
  return common::Fail(common::Error("launcher manifest generation is not wired yet"));
}

}  // namespace cms
