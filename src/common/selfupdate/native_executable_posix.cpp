// The Linux stand-in checks downloaded launchers for its own executable
// format, so self-update works end to end there too.

#include "common/selfupdate/native_executable.h"

namespace common {

std::string_view NativeExecutableSignature() { return "\x7f" "ELF"; }

Error NotNativeExecutableError() {
  return Error("launcher descargado no es un ejecutable ELF válido");
}

}  // namespace common
