// The control of the planted-DLL test: a program that imports WinHTTP and
// BCrypt statically, as the shipped programs once did, so the loader looks
// for winhttp.dll and bcrypt.dll beside it first.

#include <windows.h>
#include <bcrypt.h>
#include <winhttp.h>

int main(int argc, char** /*argv*/) {
  // Never true: the calls only keep one function of each DLL imported.
  if (argc > 1000) {
    WinHttpCloseHandle(nullptr);
    BCryptCloseAlgorithmProvider(nullptr, 0);
  }
  return 0;
}
