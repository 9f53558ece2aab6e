#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "commands.h"
#include "common/os/win32_text.h"

namespace tool {
namespace {

// A real console gets UTF-16 through WriteConsoleW; a pipe or file gets the
// UTF-8 bytes unchanged, so scripts read the same text on every platform.
void Print(DWORD which, FILE* stream, const std::string& s) {
  HANDLE h = GetStdHandle(which);
  DWORD mode = 0;
  if (h != INVALID_HANDLE_VALUE && h != nullptr && GetConsoleMode(h, &mode)) {
    std::wstring w = common::os::Widen(s);
    DWORD written = 0;
    WriteConsoleW(h, w.data(), static_cast<DWORD>(w.size()), &written, /*lpReserved=*/nullptr);
    return;
  }
  // Binary mode: "\n" stays "\n" in redirected output.
  _setmode(_fileno(stream), _O_BINARY);
  std::fwrite(s.data(), 1, s.size(), stream);
  std::fflush(stream);
}

}  // namespace

void PrintOut(const std::string& s) { Print(STD_OUTPUT_HANDLE, stdout, s); }
void PrintErr(const std::string& s) { Print(STD_ERROR_HANDLE, stderr, s); }

}  // namespace tool

namespace tool {

bool StderrIsTerminal() {
  HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  return h != INVALID_HANDLE_VALUE && h != nullptr && GetConsoleMode(h, &mode);
}

}  // namespace tool
