#include "common/net/winhttp_api_win32.h"

#include "common/base/system_library_win32.h"

namespace common::http {
namespace {

Result<WinHttpApi> LoadWinHttpApi() {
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
