#!/bin/bash
# Time from process start to the launcher's window, shown and painted,
# against a bare window of the same size (bench/bare_window_*.cpp: the least
# the toolkit needs to show an undecorated 1440x900 window painted one
# colour), in the same run, the starts interleaved, on two processors (CPUS,
# default 2,3) shared with the X server (an Xvfb of its own) and, with
# --windows, the wineserver: the Windows build under Wine with the wineserver
# kept running, as a Windows machine has its system already up.
#
# Each start is timed by bench/window_watch_linux.cpp (on any processor: it
# only waits), which starts the program and keeps one connection to the X
# server: "mapped" when a top-level
# window with the title is viewable, "painted" when the pixel at a point of
# the window shows the colour the finished frame has there (learnt from a
# first start). The configuration points the CMS at a closed loopback port:
# the startup task fails at once and draws nothing late. A start that ends
# without a window is counted with how it ended.
#
#   bench/startup_bench.sh [--windows] [N]      (N starts of each, default 20)
#
# BUILD (default build/linux-bench) and, with --windows, WINDOWS_BUILD
# (default build/windows-bench) are configured with -DBRIGHTFOLD_BUILD_BENCH=ON
# and built when their programs are missing. LAUNCHER times another build's
# launcher program (one built before a change) against the same bare window.
# STEPS=1 also prints what each step of the start-up costs on its own
# (bench/startup_steps.cpp), medians of N runs.
set -u
cd "$(dirname "$0")/.."
source bench/common.sh
windows=0
[ "${1:-}" = --windows ] && { windows=1; shift; }
n=${1:-20}
cpus=${CPUS:-2,3}
build=${BUILD:-build/linux-bench}
wbuild=${WINDOWS_BUILD:-build/windows-bench}

if [ ! -x "$build/bin/window_watch" ] || [ ! -x "$build/bin/bare_window" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=g++ \
    -DBRIGHTFOLD_BUILD_BENCH=ON -DBRIGHTFOLD_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target window_watch bare_window startup_steps brightfold-launcher >/dev/null ||
  exit 1
if [ $windows = 1 ]; then
  if [ ! -f "$wbuild/build.ninja" ]; then
    cmake -S . -B "$wbuild" -G Ninja --toolchain cmake/mingw-w64-x86_64.cmake \
      -DCMAKE_BUILD_TYPE=Release -DBRIGHTFOLD_BUILD_BENCH=ON -DBRIGHTFOLD_BUILD_TESTS=OFF >/dev/null
  fi
  cmake --build "$wbuild" --target BrightfoldLauncher bare_window startup_steps >/dev/null || exit 1
fi
watch=$(realpath "$build/bin/window_watch")

dir=$(mktemp -d /tmp/brightfold-bench-startup.XXXXXX)
xvfb="" server=""
cleanup() {
  [ -n "$server" ] && "$server" -k 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT

# An X server of its own on the same processors. Without -noreset Xvfb
# resets whenever its last client leaves and hangs up on the clients that
# connect meanwhile: a start then failed now and then to open the display.
display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
export DISPLAY=:$display
[ -n "${LAUNCHER:-}" ] && LAUNCHER=$(realpath "$LAUNCHER")
taskset -c "$cpus" Xvfb "$DISPLAY" -screen 0 1920x1080x24 -noreset -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || { echo "startup_bench: Xvfb did not start on $DISPLAY" >&2; exit 1; }

# A closed loopback port: the startup task fails at once and draws nothing late.
echo '{"api_url":"http://127.0.0.1:9/api/v1/launcher"}' >"$dir/BrightfoldLauncher.json"
if [ $windows = 1 ]; then
  cp "$wbuild/bin/bare_window.exe" "$wbuild/bin/startup_steps.exe" "$dir/"
  cp "${LAUNCHER:-$wbuild/bin/BrightfoldLauncher.exe}" "$dir/BrightfoldLauncher.exe"
  export WINEPREFIX=${BRIGHTFOLD_WINEPREFIX:-/tmp/brightfold-wineprefix-$(id -u)}
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  wine=/usr/lib/wine/wine64; command -v wine64 >/dev/null && wine=wine64
  server=/usr/lib/wine/wineserver64; command -v wineserver >/dev/null && server=wineserver
  "$server" -k 2>/dev/null
  taskset -c "$cpus" "$server" -p
  launcher=(taskset -c "$cpus" "$wine" "$dir/BrightfoldLauncher.exe")
  bare=(taskset -c "$cpus" "$wine" "$dir/bare_window.exe")
  steps=(taskset -c "$cpus" "$wine" "$dir/startup_steps.exe")
  platform="Windows build under Wine (wineserver kept running)"
  timeout_ms=30000
else
  cp "$build/bin/bare_window" "$build/bin/startup_steps" "$dir/"
  cp "${LAUNCHER:-$build/bin/brightfold-launcher}" "$dir/brightfold-launcher"
  launcher=(taskset -c "$cpus" "$dir/brightfold-launcher")
  bare=(taskset -c "$cpus" "$dir/bare_window")
  steps=(taskset -c "$cpus" "$dir/startup_steps")
  platform="Linux build, GTK 3"
  timeout_ms=10000
fi
cd "$dir"

# The moon of the embedded picture (nothing is drawn over it), the bare
# window's middle.
launcher_point=841,85
bare_point=720,450
# The first start under a prefix sets it up; each first start also tells the
# colour the finished frame has at the point.
launcher_colour=$("$watch" "Brightfold Launcher" $launcher_point "?" "$timeout_ms" -- "${launcher[@]}" 2>/dev/null | sed -n 's/^colour //p')
bare_colour=$("$watch" "Bare Window" $bare_point "?" "$timeout_ms" -- "${bare[@]}" 2>/dev/null | sed -n 's/^colour //p')
if [ -z "$launcher_colour" ] || [ -z "$bare_colour" ]; then
  echo "startup_bench: no window to learn the finished frame from" >&2
  exit 1
fi

: >launcher.txt
: >bare.txt
for _ in $(seq "$n"); do
  "$watch" "Brightfold Launcher" $launcher_point "$launcher_colour" "$timeout_ms" \
    -- "${launcher[@]}" >>launcher.txt 2>>launcher.err
  "$watch" "Bare Window" $bare_point "$bare_colour" "$timeout_ms" \
    -- "${bare[@]}" >>bare.txt 2>>bare.err
done

processor_line "$cpus"
printf 'start-up to the window: %s, Xvfb 1920x1080 on the same processors; %d starts each, interleaved\n' \
  "$platform" "$n"
printf '%-22s %16s %10s %10s %10s %10s\n' "" "mapped, median" "painted:" "min" "median" "max"
row() {  # row NAME FILE
  local mapped painted
  mapped=$(awk '$1 == "mapped" {print $2}' "$2" | median)
  painted=$(awk '$1 == "mapped" {print $4}' "$2" | sort -n)
  printf '%-22s %13s ms %10s %7s ms %7s ms %7s ms\n' "$1" "$mapped" "" "$(echo "$painted" | head -1)" \
    "$(echo "$painted" | median)" "$(echo "$painted" | tail -1)"
}
row "launcher" launcher.txt
row "bare window" bare.txt
l_painted=$(awk '$1 == "mapped" {print $4}' launcher.txt | median)
b_painted=$(awk '$1 == "mapped" {print $4}' bare.txt | median)
l_mapped=$(awk '$1 == "mapped" {print $2}' launcher.txt | median)
b_mapped=$(awk '$1 == "mapped" {print $2}' bare.txt | median)
if [ -n "$l_painted" ] && [ -n "$b_painted" ]; then
  printf 'painted, launcher / bare window: %s (goal <= 1.2)\n' "$(ratio "$l_painted" "$b_painted")"
  printf 'mapped, launcher / bare window:  %s\n' "$(ratio "$l_mapped" "$b_mapped")"
fi
for f in launcher bare; do
  failed=$(grep -vc '^mapped' "$f.txt")
  printf '%s starts without a window: %d of %d' "$f" "$failed" "$n"
  [ "$failed" -gt 0 ] && printf ' (%s)' "$(grep -v '^mapped' "$f.txt" | sort | uniq -c | sed 's/^ *//' | paste -sd, -)"
  echo
done
[ -s launcher.err ] && { echo "launcher's standard error:"; sort launcher.err | uniq -c; }

if [ "${STEPS:-0}" = 1 ]; then
  echo "each step on its own (bench/startup_steps.cpp), median of $n runs, ms:"
  for _ in $(seq "$n"); do "${steps[@]}" 2>/dev/null | tr -d '\r'; done >steps.txt
  sed 's/ *\([0-9.]*\) ms$/\t\1/' steps.txt | awk -F'\t' '!seen[$1]++ {order[++k] = $1} {v[$1] = v[$1] " " $2}
    END {for (i = 1; i <= k; i++) print order[i] "\t" v[order[i]]}' |
    while IFS=$'\t' read -r name values; do
      printf '  %-30s %8s\n' "$name" "$(echo "$values" | tr ' ' '\n' | grep . | median)"
    done
fi
exit 0
