#pragma once
// System DLLs that are not KnownDLLs (winhttp.dll, bcrypt.dll), loaded at run
// time from the system folder alone, their functions resolved by name into
// typed tables. Imported statically, such a DLL would be looked for first in
// the executable's folder, which is the client folder the patcher writes: a
// file of that name placed there would run inside the launcher at its next
// start, before any click. The executables import KnownDLLs only
// (scripts/check-windows-binaries.sh). Included only by Windows files.

#include <windows.h>

#include <string>
#include <string_view>
#include <type_traits>

#include "common/base/error.h"

namespace common {

class SystemLibrary {
 public:
  // Loads the DLL called name ("winhttp.dll", ASCII) with
  // LOAD_LIBRARY_SEARCH_SYSTEM32: the system folder and nowhere else. The DLL
  // stays loaded for the life of the process. Error: "no se pudo cargar <name>
  // de la carpeta del sistema: error <code>", with the system's code.
  static Result<SystemLibrary> Load(std::string_view name);

  // The DLL's function called function as the type of out, or the error
  // "<name> no tiene la función <function>".
  template <typename F>
    requires std::is_function_v<F>
  Status Resolve(const char* function, F*& out) const {
    FARPROC found = GetProcAddress(module_, function);
    if (found == nullptr) return Fail(MissingFunction(function));
    // Through the generic function pointer type, which every function
    // pointer converts to and back.
    out = reinterpret_cast<F*>(reinterpret_cast<void (*)()>(found));
    return {};
  }

 private:
  SystemLibrary(HMODULE module, std::string name) : module_(module), name_(std::move(name)) {}
  Error MissingFunction(const char* function) const;

  HMODULE module_;
  std::string name_;
};

}  // namespace common
