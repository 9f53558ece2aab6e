#!/bin/bash
# Checks Windows executables: PE32+ x86-64, the launcher (first argument) a
# GUI-subsystem program and the others console programs, and every imported
# DLL one that Windows itself ships.
set -uo pipefail
OBJDUMP=${OBJDUMP:-x86_64-w64-mingw32-objdump}
SYSTEM_DLLS="kernel32 user32 gdi32 shell32 advapi32 msvcrt winhttp bcrypt ws2_32 crypt32 ole32 oleaut32 shlwapi comdlg32 comctl32 secur32 ntdll rpcrt4 uxtheme dwmapi imm32 version winmm"
fail=0
first=1
for exe in "$@"; do
  desc=$(file -b "$exe")
  if [ $first -eq 1 ]; then want="(GUI)"; else want="(console)"; fi
  first=0
  if [[ "$desc" != *"PE32+ executable $want x86-64"* ]]; then
    echo "FAIL $exe: $desc (want PE32+ $want x86-64)"; fail=1
  fi
  for dll in $("$OBJDUMP" -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z'); do
    base=${dll%.dll}
    if [[ " $SYSTEM_DLLS " != *" $base "* && "$base" != api-ms-win-* ]]; then
      echo "FAIL $exe imports $dll, which Windows does not ship"; fail=1
    fi
  done
  [ $fail -eq 0 ] && echo "ok $exe: $desc"
done
exit $fail
