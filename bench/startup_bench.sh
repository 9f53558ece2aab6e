#!/bin/bash
# Time from process start to the launcher's window on the X server, measured
# from outside by polling for the window every 2 ms, over N starts (default
# 20). Runs under the current DISPLAY, or starts its own Xvfb. --windows
# starts BrightfoldLauncher.exe under Wine with a running wineserver, as a
# Windows machine has its system already up.
#   bench/startup_bench.sh [--windows] [N]
set -u
cd "$(dirname "$0")/.."
windows=0
[ "${1:-}" = --windows ] && { windows=1; shift; }
n=${1:-20}

if [ -z "${DISPLAY:-}" ]; then
  export DISPLAY=:93
  Xvfb "$DISPLAY" -screen 0 1920x1080x24 >/dev/null 2>&1 &
  xvfb=$!
  trap 'kill $xvfb 2>/dev/null' EXIT
  sleep 1
fi

dir=$(mktemp -d)
trap 'rm -rf "$dir"; [ -n "${xvfb:-}" ] && kill $xvfb 2>/dev/null' EXIT
# A closed loopback port: the startup task fails at once and draws nothing late.
echo '{"api_url":"http://127.0.0.1:9/api/v1/launcher"}' >"$dir/BrightfoldLauncher.json"
if [ $windows = 1 ]; then
  cp build/windows/bin/BrightfoldLauncher.exe "$dir/"
  export WINEPREFIX=${BRIGHTFOLD_WINEPREFIX:-/tmp/brightfold-wineprefix-$(id -u)}
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  wine=/usr/lib/wine/wine64; command -v wine64 >/dev/null && wine=wine64
  server=/usr/lib/wine/wineserver64; command -v wineserver >/dev/null && server=wineserver
  "$server" -p
  start_launcher() { "$wine" "$dir/BrightfoldLauncher.exe" >/dev/null 2>&1 & }
  start_launcher; sleep 5  # the first start under a prefix sets it up
  xdotool search --name 'Brightfold Launcher' windowclose >/dev/null 2>&1
  sleep 1
else
  cp build/linux/bin/brightfold-launcher "$dir/"
  start_launcher() { "$dir/brightfold-launcher" >/dev/null 2>>"$dir/stderr.txt" & }
fi

times=()
for _ in $(seq "$n"); do
  t0=$(date +%s%N)
  start_launcher
  pid=$!
  shown=1
  until xdotool search --onlyvisible --name 'Brightfold Launcher' >/dev/null 2>&1; do
    sleep 0.002
    if [ $(( ($(date +%s%N) - t0) / 1000000 )) -gt 10000 ] || ! kill -0 $pid 2>/dev/null; then
      shown=0
      break
    fi
  done
  t1=$(date +%s%N)
  [ $shown = 1 ] && times+=($(( (t1 - t0) / 1000000 )))
  xdotool search --name 'Brightfold Launcher' windowclose >/dev/null 2>&1
  kill $pid 2>/dev/null
  wait $pid 2>/dev/null
  for _ in $(seq 50); do
    xdotool search --name 'Brightfold Launcher' >/dev/null 2>&1 || break
    sleep 0.1
  done
done
[ $windows = 1 ] && "$server" -k 2>/dev/null
echo "starts shown: ${#times[@]} of $n"
printf '%s\n' "${times[@]}" | sort -n |
  awk '{a[NR]=$1} END {if (NR) print "min", a[1], "ms, median", a[int((NR+1)/2)], "ms, max", a[NR], "ms"}'
[ -s "$dir/stderr.txt" ] && sort "$dir/stderr.txt" | uniq -c
exit 0
