#pragma once
// The BCrypt functions the SHA-256 and ECDSA code use, resolved from the
// system folder's bcrypt.dll (system_library_win32.h says why). Nothing else
// calls BCrypt; the executables do not import it. Included only by Windows
// files.

#include <windows.h>
#include <bcrypt.h>

#include "common/base/error.h"

namespace common {

struct BCryptApi {
  decltype(&::BCryptOpenAlgorithmProvider) BCryptOpenAlgorithmProvider = nullptr;
  decltype(&::BCryptCreateHash) BCryptCreateHash = nullptr;
  decltype(&::BCryptHashData) BCryptHashData = nullptr;
  decltype(&::BCryptFinishHash) BCryptFinishHash = nullptr;
  decltype(&::BCryptDestroyHash) BCryptDestroyHash = nullptr;
  decltype(&::BCryptGenerateKeyPair) BCryptGenerateKeyPair = nullptr;
  decltype(&::BCryptFinalizeKeyPair) BCryptFinalizeKeyPair = nullptr;
  decltype(&::BCryptImportKeyPair) BCryptImportKeyPair = nullptr;
  decltype(&::BCryptExportKey) BCryptExportKey = nullptr;
  decltype(&::BCryptDestroyKey) BCryptDestroyKey = nullptr;
  decltype(&::BCryptSignHash) BCryptSignHash = nullptr;
  decltype(&::BCryptVerifySignature) BCryptVerifySignature = nullptr;
};

// The table, loaded on first use and kept for the process (the loaded DLL is
// process state); every function is set. The error of SystemLibrary when the
// DLL or one of the functions is missing, the same on every call.
Result<const BCryptApi*> BCryptFunctions();

}  // namespace common
