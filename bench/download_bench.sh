#!/usr/bin/env bash
# Download, verification and replacement of one 1 GiB file from a server on
# 127.0.0.1: `brightfold-tool sync` against `curl -o FILE` followed by
# `openssl dgst -sha256 FILE`, in the same run, as a ratio (the same work:
# fetched, hashed and put in place once, on the same processors); and the
# tool's peak memory.
#
#   bench/download_bench.sh [TOOL]    (default build/linux/bin/brightfold-tool)
#
# SIZE_MIB (default 1024) and ROUNDS (default 3) as in verify_bench.sh.
set -euo pipefail
tool=$(realpath "${1:-build/linux/bin/brightfold-tool}")
size_mib=${SIZE_MIB:-1024}
source "$(dirname "$0")/common.sh"
rounds=${ROUNDS:-3}
work=$(mktemp -d /tmp/brightfold-bench-download.XXXXXX)
server=""
cleanup() {
  if [[ -n "$server" ]]; then kill "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/srv/patch" "$work/client"
one_file "$work/srv/patch/Data.pak" "$size_mib"
"$tool" manifest "$work/srv/patch" --version bench --generated-at bench >"$work/manifest.json" 2>/dev/null

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work/srv" >/dev/null 2>&1 &
server=$!
base="http://127.0.0.1:$port/patch/"
for _ in $(seq 50); do curl -sf -o /dev/null "$base" && break; sleep 0.1; done
cat "$work/srv/patch/Data.pak" >/dev/null  # the server reads from a warm cache

now() { date +%s.%N; }
best_tool="" best_curl=""
for _ in $(seq "$rounds"); do
  rm -rf "$work/client"
  start=$(now)
  "$tool" sync "$work/client" --manifest "$work/manifest.json" --files-base "$base" >/dev/null
  t=$(echo "$(now) - $start" | bc -l)
  if [[ -z "$best_tool" ]] || (( $(echo "$t < $best_tool" | bc -l) )); then best_tool=$t; fi

  rm -f "$work/curl.pak"
  start=$(now)
  curl -s -o "$work/curl.pak" "${base}Data.pak"
  openssl dgst -sha256 "$work/curl.pak" >/dev/null
  t=$(echo "$(now) - $start" | bc -l)
  if [[ -z "$best_curl" ]] || (( $(echo "$t < $best_curl" | bc -l) )); then best_curl=$t; fi
done
rm -f "$work/curl.pak"
rm -rf "$work/client"
peak_kib=$(/usr/bin/time -f %M "$tool" sync "$work/client" --manifest "$work/manifest.json" \
  --files-base "$base" 2>&1 >/dev/null | tail -1)
cmp -s "$work/client/Data.pak" "$work/srv/patch/Data.pak"

mib=$size_mib
processor_line
printf 'one file of %d MiB from 127.0.0.1 (python3 -m http.server), best of %d\n' "$mib" "$rounds"
printf 'brightfold-tool sync            %6.3f s  %6.0f MiB/s\n' "$best_tool" "$(echo "$mib / $best_tool" | bc -l)"
printf 'curl -o + openssl dgst -sha256  %6.3f s  %6.0f MiB/s\n' "$best_curl" "$(echo "$mib / $best_curl" | bc -l)"
printf 'speed ratio vs curl + openssl: %.2f (goal >= 0.8)\n' "$(echo "$best_curl / $best_tool" | bc -l)"
printf 'peak memory of sync:           %.1f MiB (goal < 32)\n' "$(echo "$peak_kib / 1024" | bc -l)"
