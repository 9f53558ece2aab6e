#!/bin/bash
# Kills patch runs at random moments, over and over, and checks after each
# kill that the next run repairs everything: the client matches the manifest
# and no ".brightfold.tmp" or ".brightfold.bak" is left. The runs are
# brightfold-tool sync, which runs the launcher's own patch code (the folder
# lock, the leftover clean-up, the download loop and the swap).
#
#   scripts/kill-loop.sh [--windows] [KILLS]     (default 200 kills)
#
# CONNECTIONS=N runs every sync with --connections N (downloads ahead).
#
# Needs the linux build (and, with --windows, the windows build, whose tool
# runs under Wine). Prints how many kills fell in which moment of a run.
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
windows=0
[ "${1:-}" = --windows ] && { windows=1; shift; }
kills=${1:-200}

PLATFORM=linux
[ $windows = 1 ] && PLATFORM=windows
# The platform's tool and the stand-in CMS, as the end-to-end runs start them.
source "$ROOT/tests/e2e/lib.sh"
WINESERVER=$(command -v wineserver || echo /usr/lib/wine/wineserver64)

W=$(mktemp -d /tmp/brightfold-kill.XXXXXX)
SITE=$W/site
PIDS=()
trap 'stop_processes; rm -rf "$W"' EXIT
mkdir -p "$SITE/client" "$W/old"
# Many small files and a few larger ones: most of a run's moments are swaps.
python3 - "$W" <<'PY'
import os, sys
w = sys.argv[1]
for i in range(300):
    size = 2048 if i % 50 else 1 << 20
    for tree, tag in (("site/client", b"new"), ("old", b"old")):
        path = os.path.join(w, tree, "Data%d" % (i % 5), "f%03d.bin" % i)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write((tag + b"%d " % i) * (size // 8))
PY
echo '{"patch_version": "kill-loop"}' >"$SITE/site.json"
# The Linux CMS even with --windows: after each kill the loop waits for every
# Wine process to end (a Wine CMS never would). It publishes no launcher here.
PLATFORM=linux start_cms || exit 1
SYNC=(sync client --manifest "$BASE/patch/manifest.json" --files-base "$BASE/patch/files/")
[ -n "${CONNECTIONS:-}" ] && SYNC+=(--connections "$CONNECTIONS")

reset_client() {
  rm -rf "$W/client"
  cp -r "$W/old" "$W/client"
}

# How long a whole run takes here: kills fall anywhere inside it.
reset_client
t0=$(date +%s%N)
(cd "$W" && "${TOOL[@]}" "${SYNC[@]}" >/dev/null 2>&1) || { echo "a full run failed"; exit 1; }
span=$((($(date +%s%N) - t0) / 1000000))
echo "a whole run: $span ms; killing $kills runs at random moments within it"

declare -A moments
declare -A offsets
bad=0
for i in $(seq "$kills"); do
  reset_client
  at=$((RANDOM % span))
  offsets[$at]=1
  (cd "$W" && exec "${TOOL[@]}" "${SYNC[@]}" >/dev/null 2>&1) &
  pid=$!
  sleep "$(awk -v ms="$at" 'BEGIN { printf "%.3f", ms / 1000 }')"
  kill -9 $pid 2>/dev/null
  wait $pid 2>/dev/null
  # The killed program's Wine processes go with it before the next run.
  [ $windows = 1 ] && WINEPREFIX=${BRIGHTFOLD_WINEPREFIX:-/tmp/brightfold-wineprefix-$(id -u)} \
    "$WINESERVER" -w 2>/dev/null

  # Where the kill fell, read from what it left.
  moment="between files or before the first"
  while IFS= read -r -d '' bak; do
    if [ -e "${bak%.brightfold.bak}" ]; then
      moment="while removing a backup"
    else
      moment="between moving the old file aside and the new one in"
      break
    fi
  done < <(find "$W/client" -name '*.brightfold.bak' -print0)
  if [ "$moment" = "between files or before the first" ] &&
    [ -n "$(find "$W/client" -name '*.brightfold.tmp' -print -quit)" ]; then
    moment="during a download"
  fi
  if [ "$moment" = "between files or before the first" ]; then
    if grep -rqs '^new' "$W/client"; then moment="between two files"; else moment="before the first file"; fi
  fi
  moments[$moment]=$((${moments[$moment]:-0} + 1))

  if ! (cd "$W" && "${TOOL[@]}" "${SYNC[@]}" >"$W/repair.log" 2>&1) ||
    ! (cd "$W" && "${TOOL[@]}" verify client --manifest "$BASE/patch/manifest.json" >/dev/null 2>&1) ||
    [ -n "$(find "$W/client" -name '*.brightfold.*' -print -quit)" ]; then
    bad=$((bad + 1))
    echo "kill $i at $at ms ($moment): the next run did not repair the client"
    tail -3 "$W/repair.log"
  fi
done

echo "kills: $kills at ${#offsets[@]} distinct offsets (ms) within a ${span} ms run"
for m in "${!moments[@]}"; do echo "  ${moments[$m]} $m"; done | sort -rn
echo "runs after a kill that left the client wrong or leftovers behind: $bad"
[ $bad = 0 ]
