#include "common/os/dll_search.h"

namespace common::os {

// The dynamic loader searches only the configured system paths by default.
void LoadDllsFromSystemFolderOnly() {}

}  // namespace common::os
