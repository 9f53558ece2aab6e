// A DLL that says it was loaded: on process attach it creates the empty file
// "<its own path>.loaded". The planted-DLL test puts copies of it, named like
// system DLLs, beside copies of the shipped programs. It exports the one
// function of each DLL that the test's control program imports, so that
// program loads on Windows as well as under Wine.

#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID /*reserved*/) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  wchar_t path[MAX_PATH + 8];
  DWORD n = GetModuleFileNameW(self, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return TRUE;
  lstrcatW(path, L".loaded");
  HANDLE marker = CreateFileW(path, GENERIC_WRITE, 0, /*lpSecurityAttributes=*/nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, /*hTemplateFile=*/nullptr);
  if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
  return TRUE;
}

extern "C" __declspec(dllexport) BOOL WINAPI WinHttpCloseHandle(void* /*handle*/) { return FALSE; }

extern "C" __declspec(dllexport) LONG WINAPI BCryptCloseAlgorithmProvider(void* /*algorithm*/,
                                                                          ULONG /*flags*/) {
  return 0;
}
