/*
 * The Windows executable signature and the refusal message that CheckNativeExecutable reports.
 */
#include "common/selfupdate/native_executable.h"

namespace common {

std::string_view NativeExecutableSignature() { return "MZ"; }

Error NotNativeExecutableError() {
  return Error("launcher descargado no es un ejecutable PE válido");
}

}  // namespace common
