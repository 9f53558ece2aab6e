#include "common/base/version.h"

namespace common {

const std::string_view LauncherVersion = "1.3.1";

}  // namespace common
