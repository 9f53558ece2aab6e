#!/bin/bash
# Checks Windows executables: PE32+ x86-64, the launcher (first argument) a
# GUI-subsystem program and the others console programs, and every imported
# DLL a KnownDLL.
set -uo pipefail
OBJDUMP=${OBJDUMP:-x86_64-w64-mingw32-objdump}
# The KnownDLLs that Windows 10 and 11 both list (HKLM\SYSTEM\CurrentControlSet\
# Control\Session Manager\KnownDLLs), less the WOW64 layer's own: the loader
# maps them from the system folder whatever lies beside the program. Any other
# DLL, even one Windows ships (winhttp, bcrypt, crypt32, version, winmm,
# uxtheme, ...), is looked for in the program's folder first; the launcher's
# folder is the client folder the patcher writes, so such a DLL is loaded at
# run time from the system folder instead (src/common/base/system_library_win32.h).
# ntdll is mapped into every process before the imports are read; api-ms-win-*
# and ext-ms-* names are API sets that the loader resolves, not files.
KNOWN_DLLS="advapi32 clbcatq combase comdlg32 coml2 gdi32 gdiplus imagehlp imm32 kernel32 msctf
            msvcrt normaliz nsi ole32 oleaut32 psapi rpcrt4 sechost setupapi shcore shell32
            shlwapi user32 wldap32 ws2_32 ntdll"
KNOWN_DLLS=" $(echo $KNOWN_DLLS) "
fail=0
first=1
for exe in "$@"; do
  bad=0
  desc=$(file -b "$exe")
  if [ $first -eq 1 ]; then want="(GUI)"; else want="(console)"; fi
  first=0
  if [[ "$desc" != *"PE32+ executable $want x86-64"* ]]; then
    echo "FAIL $exe: $desc (want PE32+ $want x86-64)"; bad=1
  fi
  imports=$("$OBJDUMP" -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z')
  if [ -z "$imports" ]; then
    echo "FAIL $exe: no import table read"; bad=1
  fi
  for dll in $imports; do
    base=${dll%.dll}
    if [[ "$KNOWN_DLLS" != *" $base "* && "$base" != api-ms-win-* && "$base" != ext-ms-* ]]; then
      echo "FAIL $exe imports $dll, which is not a KnownDLL: load it from the system folder"
      bad=1
    fi
  done
  [ $bad -eq 0 ] && echo "ok $exe: $desc; imports $(echo $imports)"
  [ $bad -eq 0 ] || fail=1
done
exit $fail
