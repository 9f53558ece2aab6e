/*
 * A failed call is ignored and leaves the default search order.
 */
#include <windows.h>

#include "common/os/dll_search.h"

namespace common::os {

void LoadDllsFromSystemFolderOnly() { SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32); }

}  // namespace common::os
