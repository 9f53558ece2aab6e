#pragma once
// The WinHTTP functions the HTTP client uses, resolved from the system
// folder's winhttp.dll (common/base/system_library_win32.h says why). Nothing
// else calls WinHTTP; the executables do not import it. Included only by
// Windows files.

#include <windows.h>
#include <winhttp.h>

#include "common/base/error.h"

namespace common::http {

struct WinHttpApi {
  decltype(&::WinHttpOpen) WinHttpOpen = nullptr;
  decltype(&::WinHttpConnect) WinHttpConnect = nullptr;
  decltype(&::WinHttpOpenRequest) WinHttpOpenRequest = nullptr;
  decltype(&::WinHttpCloseHandle) WinHttpCloseHandle = nullptr;
  decltype(&::WinHttpSetOption) WinHttpSetOption = nullptr;
  decltype(&::WinHttpSetTimeouts) WinHttpSetTimeouts = nullptr;
  decltype(&::WinHttpAddRequestHeaders) WinHttpAddRequestHeaders = nullptr;
  decltype(&::WinHttpSendRequest) WinHttpSendRequest = nullptr;
  decltype(&::WinHttpReceiveResponse) WinHttpReceiveResponse = nullptr;
  decltype(&::WinHttpQueryHeaders) WinHttpQueryHeaders = nullptr;
  decltype(&::WinHttpQueryDataAvailable) WinHttpQueryDataAvailable = nullptr;
  decltype(&::WinHttpReadData) WinHttpReadData = nullptr;
};

// The table, loaded on first use and kept for the process (the loaded DLL is
// process state); every function is set. The error of SystemLibrary when the
// DLL or one of the functions is missing, the same on every call.
Result<const WinHttpApi*> WinHttpFunctions();

}  // namespace common::http
