#!/usr/bin/env bash
# Many small files, `brightfold-tool sync` of an empty client folder against
# curl fetching the same files over the same path, in the same run: one file
# at a time against one curl process on one connection, and `sync
# --connections N` against `curl --parallel --parallel-max N`. With a delay
# (DELAY_MS), every request is held by a small delaying proxy in front of
# nginx on 127.0.0.1, as on a slow link; with DELAY_MS=0 both talk to nginx
# directly (a fast link).
#
#   bench/latency_bench.sh [TOOL]      (default build/linux/bin/brightfold-tool)
#
# FILES (default 2000), FILE_KIB (default 16), DELAY_MS (default 50) and
# CONNECTIONS (default 8: curl's --parallel-max, and `sync --connections` when
# the build has it). One round each: the one-at-a-time runs alone take
# FILES x DELAY_MS at least; SEQUENTIAL=0 leaves them out.
set -euo pipefail
export LC_ALL=C  # printf reads and writes decimal points
source "$(dirname "$0")/common.sh"
tool=$(realpath "${1:-build/linux/bin/brightfold-tool}")
here=$(realpath "$(dirname "$0")")
files=${FILES:-2000}
file_kib=${FILE_KIB:-16}
delay_ms=${DELAY_MS:-50}
connections=${CONNECTIONS:-8}
work=$(mktemp -d /tmp/brightfold-bench-latency.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
now() { date +%s.%N; }
since() { echo "$(now) - $1" | bc -l; }

mkdir -p "$work/srv/patch" "$work/nginx"
python3 - "$work/srv/patch" "$files" "$file_kib" <<'PY'
import os, sys
root, n, kib = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
for i in range(n):
    path = os.path.join(root, "Data%02d" % (i % 20), "file%05d.bin" % i)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(os.urandom(kib << 10))
PY
"$tool" manifest "$work/srv/patch" --version bench --generated-at bench >"$work/manifest.json" 2>/dev/null

port=$(free_port)
proxy_port=$(free_port)
write_nginx_conf "$work/nginx" "access_log off;" "keepalive_requests 100000;" \
  "server { listen 127.0.0.1:$port; root $work/srv; }"
/usr/sbin/nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" -g 'daemon off;' &
pids+=($!)
if [ "$delay_ms" -gt 0 ]; then
  python3 "$here/delay_proxy.py" "$proxy_port" "$port" "$delay_ms" &
  pids+=($!)
  base="http://127.0.0.1:$proxy_port/patch/"
  path="a delaying proxy holding every request $delay_ms ms before nginx on 127.0.0.1"
else
  base="http://127.0.0.1:$port/patch/"
  path="nginx on 127.0.0.1, no delay"
fi
first=$(cd "$work/srv/patch" && find . -type f -print -quit)
for _ in $(seq 50); do curl -sf -o /dev/null "$base${first#./}" && break; sleep 0.1; done

# The same addresses for curl, one per file, into a folder of their own.
(cd "$work/srv/patch" && find . -type f | sort) | sed 's|^\./||' >"$work/paths.txt"
awk -v base="$base" -v out="$work/curl" '{ printf "url = \"%s%s\"\noutput = \"%s/%d\"\n", base, $0, out, NR }' \
  "$work/paths.txt" >"$work/curl.config"

curl_fetch() {  # curl_fetch [OPTIONS...]: every file once, into a fresh folder
  rm -rf "$work/curl" && mkdir -p "$work/curl"
  curl -s --no-progress-meter --fail "$@" --config "$work/curl.config"
  [ "$(ls "$work/curl" | wc -l)" -eq "$files" ]
}

start=$(now)
curl_fetch --parallel --parallel-max "$connections"
t_curl_par=$(since "$start")

t_seq="" t_curl_seq=""
if [[ "${SEQUENTIAL:-1}" != 0 ]]; then
  start=$(now)
  curl_fetch
  t_curl_seq=$(since "$start")
  start=$(now)
  "$tool" sync "$work/seq" --manifest "$work/manifest.json" --files-base "$base" >/dev/null
  t_seq=$(since "$start")
fi

t_par=""
if "$tool" sync --help 2>/dev/null | grep -q -- '--connections'; then
  start=$(now)
  /usr/bin/time -o "$work/peak" -f %M "$tool" sync "$work/par" --manifest "$work/manifest.json" \
    --files-base "$base" --connections "$connections" >/dev/null
  t_par=$(since "$start")
fi

processor_line
printf '%d files of %d KiB: %s\n' "$files" "$file_kib" "$path"
if [[ -n "$t_seq" ]]; then
  printf 'curl, one process, one connection    %8.2f s\n' "$t_curl_seq"
  printf 'brightfold-tool sync (one at a time) %8.2f s  (%.2fx curl; goal <= 1.5)\n' "$t_seq" \
    "$(echo "$t_seq / $t_curl_seq" | bc -l)"
fi
printf 'curl --parallel --parallel-max %d     %8.2f s\n' "$connections" "$t_curl_par"
if [[ -n "$t_par" ]]; then
  printf 'brightfold-tool sync --connections %d %7.2f s  (%.2fx curl; goal <= 1.3)\n' \
    "$connections" "$t_par" "$(echo "$t_par / $t_curl_par" | bc -l)"
  printf 'peak memory of sync --connections %d: %.1f MiB\n' "$connections" \
    "$(echo "$(tail -1 "$work/peak") / 1024" | bc -l)"
else
  echo "brightfold-tool sync --connections: not in this build"
fi
