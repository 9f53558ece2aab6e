/*
 * Resolves every BCrypt entry point listed in BCryptApi from bcrypt.dll through SystemLibrary. It
 * keeps that table, or the failure, for the life of the process.
 */
#include "common/base/bcrypt_api_win32.h"

#include "common/base/system_library_win32.h"

namespace common {
namespace {

Result<BCryptApi> LoadBCryptApi() {
  auto dll = SystemLibrary::Load("bcrypt.dll");
  if (!dll) return Fail(dll.error());
  BCryptApi api;
  Status st;
  // The member and the exported function share their name.
#define BRIGHTFOLD_RESOLVE(function) \
  if (st) st = dll->Resolve(#function, api.function)
  BRIGHTFOLD_RESOLVE(BCryptOpenAlgorithmProvider);
  BRIGHTFOLD_RESOLVE(BCryptCreateHash);
  BRIGHTFOLD_RESOLVE(BCryptHashData);
  BRIGHTFOLD_RESOLVE(BCryptFinishHash);
  BRIGHTFOLD_RESOLVE(BCryptDestroyHash);
  BRIGHTFOLD_RESOLVE(BCryptGenerateKeyPair);
  BRIGHTFOLD_RESOLVE(BCryptFinalizeKeyPair);
  BRIGHTFOLD_RESOLVE(BCryptImportKeyPair);
  BRIGHTFOLD_RESOLVE(BCryptExportKey);
  BRIGHTFOLD_RESOLVE(BCryptDestroyKey);
  BRIGHTFOLD_RESOLVE(BCryptSignHash);
  BRIGHTFOLD_RESOLVE(BCryptVerifySignature);
#undef BRIGHTFOLD_RESOLVE
  // After the first failed lookup, st is false and the remaining BRIGHTFOLD_RESOLVE steps are
  // skipped, so the error reported is the first failure.
  if (!st) return Fail(st.error());
  return api;
}

}  // namespace

Result<const BCryptApi*> BCryptFunctions() {
  // Thread-safe initialisation of a function static: loaded once.
  static const Result<BCryptApi> api = LoadBCryptApi();
  if (!api) return Fail(api.error());
  // The pointer refers into the function static, so it stays valid until the process ends.
  return &*api;
}

}  // namespace common
