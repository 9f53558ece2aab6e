/*
 * Loads a DLL from the system folder alone and builds the messages for its failures. The name is
 * kept beside the handle so that a later failed lookup in Resolve can name the DLL.
 */
#include "common/base/system_library_win32.h"

#include "common/base/format.h"

namespace common {

Result<SystemLibrary> SystemLibrary::Load(std::string_view name) {
  // Each byte becomes one wide character. That spells the name correctly only for the ASCII names
  // Load is documented to take.
  std::wstring wide(name.begin(), name.end());
  HMODULE module = LoadLibraryExW(wide.c_str(), /*hFile=*/nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) {
    DWORD code = GetLastError();
    Error e = Errorf("no se pudo cargar %s de la carpeta del sistema: error %d", name, code);
    return Fail(Error(e.message(), nullptr,
                      std::error_code(static_cast<int>(code), std::system_category())));
  }
  return SystemLibrary(module, std::string(name));
}

Error SystemLibrary::MissingFunction(const char* function) const {
  return Errorf("%s no tiene la función %s", name_, function);
}

}  // namespace common
