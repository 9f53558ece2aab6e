/*
 * Reads as many leading bytes as this platform's executable signature holds and fails unless they
 * match it exactly. A failed full read gets the same error as a mismatch.
 */
#include "common/selfupdate/native_executable.h"

#include <string>

#include "common/os/file.h"

namespace common {

Status CheckNativeExecutable(std::string_view path) {
  auto file = os::File::OpenRead(path);
  if (!file) return Fail(file.error());
  std::string_view want = NativeExecutableSignature();
  std::string head(want.size(), '\0');
  if (!file->ReadFullAt(0, head.data(), head.size()) || head != want) {
    return Fail(NotNativeExecutableError());
  }
  return {};
}

}  // namespace common
