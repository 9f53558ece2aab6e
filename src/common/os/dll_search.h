#pragma once
// Where the program's later DLL loads by name may look. Called first thing by
// each program's entry, before anything could load a DLL.

namespace common::os {

// On Windows, limits every later load of a DLL by name, the system's own
// implicit loads included, to the system folder
// (SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)): the executable's
// folder is the client folder the patcher writes, or the temporary folder of
// the self-update helper, and a DLL placed there must never run. A failure
// leaves the default order, which the program itself does not rely on (it
// imports KnownDLLs only and loads the others from the system folder). Does
// nothing on other platforms.
void LoadDllsFromSystemFolderOnly();

}  // namespace common::os
