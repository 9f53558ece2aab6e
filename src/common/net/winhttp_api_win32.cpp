#include "common/net/winhttp_api_win32.h"

#include "common/base/system_library_win32.h"

namespace common::http {
namespace {

Result<WinHttpApi> LoadWinHttpApi() {
  // WinHTTP reaches bcrypt.dll through the imports of DLLs it loads on first
  // use (crypt32.dll). Windows looks for those in the system folder alone
  // (os::LoadDllsFromSystemFolderOnly); Wine looks beside the program first.
  // Once loaded from the system folder, the name resolves to that copy
  // everywhere. Its failure is WinHTTP's to report.
  (void)SystemLibrary::Load("bcrypt.dll");
  auto dll = SystemLibrary::Load("winhttp.dll");
  if (!dll) return Fail(dll.error());
  WinHttpApi api;
  Status st;
  // The member and the exported function share their name.
#define BRIGHTFOLD_RESOLVE(function) \
  if (st) st = dll->Resolve(#function, api.function)
  BRIGHTFOLD_RESOLVE(WinHttpOpen);
  BRIGHTFOLD_RESOLVE(WinHttpConnect);
  BRIGHTFOLD_RESOLVE(WinHttpOpenRequest);
  BRIGHTFOLD_RESOLVE(WinHttpCloseHandle);
  BRIGHTFOLD_RESOLVE(WinHttpSetOption);
  BRIGHTFOLD_RESOLVE(WinHttpSetTimeouts);
  BRIGHTFOLD_RESOLVE(WinHttpAddRequestHeaders);
  BRIGHTFOLD_RESOLVE(WinHttpSendRequest);
  BRIGHTFOLD_RESOLVE(WinHttpReceiveResponse);
  BRIGHTFOLD_RESOLVE(WinHttpQueryHeaders);
  BRIGHTFOLD_RESOLVE(WinHttpQueryDataAvailable);
  BRIGHTFOLD_RESOLVE(WinHttpReadData);
#undef BRIGHTFOLD_RESOLVE
  if (!st) return Fail(st.error());
  return api;
}

}  // namespace

Result<const WinHttpApi*> WinHttpFunctions() {
  // Thread-safe initialisation of a function static: loaded once.
  static const Result<WinHttpApi> api = LoadWinHttpApi();
  if (!api) return Fail(api.error());
  return &*api;
}

}  // namespace common::http
