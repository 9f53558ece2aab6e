#!/bin/sh
# Runs a Windows console program under Wine in a throw-away prefix, without a
# display. Used by CTest as the cross-compiling emulator.
set -e
: "${BRIGHTFOLD_WINEPREFIX:=${TMPDIR:-/tmp}/brightfold-wineprefix-$(id -u)}"
export WINEPREFIX="$BRIGHTFOLD_WINEPREFIX"
export WINEDEBUG=-all
# Wine prefers its own DLLs for system names; for winhttp and bcrypt a DLL
# beside the program comes first here, as on Windows, where neither is a
# KnownDLL: the planted-DLL test needs the loader to behave as the attack
# expects. The programs load both from the system folder.
export WINEDLLOVERRIDES="mscoree,mshtml=;winhttp,bcrypt=n,b"
if command -v wine64 >/dev/null 2>&1; then WINE=wine64
elif [ -x /usr/lib/wine/wine64 ]; then WINE=/usr/lib/wine/wine64
else WINE=wine; fi
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  "$WINE" wineboot -i >/dev/null 2>&1 || true
  wineserver -w 2>/dev/null || true
fi
exec "$WINE" "$@"
