#!/usr/bin/env bash
# The search of a local file for the blocks of an index must cost the same
# whatever the data: a delta (`brightfold-tool sync` of a file published
# with `manifest --block-index`, from nginx on 127.0.0.1) of one file of
# zeros, of a 6 KiB record repeated and of random data, each with the
# default block size, and of zeros and random data with 1 KiB blocks (the
# smallest; the most blocks alike). The new version is the local file with
# ten 64 KiB regions rewritten and 1 KiB inserted near its start. Printed:
# each sync's best time, its ratio to random data with the same blocks
# (goal at most 1.2), and as the floor `openssl dgst -sha256` of the same
# local file, in the same run.
#
#   bench/block_scan_bench.sh [TOOL]    (default build/linux/bin/brightfold-tool)
#
# SIZE_MIB (1024), ROUNDS (3, best time counts), TIMEOUT (600 seconds a
# sync; a sync stopped by it is printed as "> TIMEOUT" and not run again).
# Needs about four times SIZE_MIB of space under /tmp.
set -euo pipefail
export LC_ALL=C  # printf reads and writes decimal points
cd "$(dirname "$0")/.."
tool=$(realpath "${1:-build/linux/bin/brightfold-tool}")
size_mib=${SIZE_MIB:-1024}
timeout_s=${TIMEOUT:-600}
source bench/common.sh
rounds=${ROUNDS:-3}
work=$(mktemp -d /tmp/brightfold-bench-scan.XXXXXX)
server=""
cleanup() {
  if [[ -n "$server" ]]; then kill "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
now() { date +%s.%N; }

srv=$work/srv
mkdir -p "$srv/patch/files" "$work/nginx"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
write_nginx_conf "$work/nginx" "access_log off;" "sendfile on;" \
  "server { listen 127.0.0.1:$port; root $srv; }"
/usr/sbin/nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" -g 'daemon off;' &
server=$!
base="http://127.0.0.1:$port/patch/files/"
for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$port/" && break; sleep 0.1; done

# local_file KIND PATH: SIZE_MIB of zeros, of one random 6 KiB record
# repeated (three distinct 16 KiB blocks, six of 1 KiB), or of random bytes
# (none of its blocks alike).
local_file() {
  case $1 in
    zeros) head -c $((size_mib << 20)) /dev/zero >"$2" ;;
    pattern)
      python3 - "$2" "$size_mib" <<'PY'
import os, sys
record = os.urandom(6144)
chunk = record * 2730  # about 16 MiB, a whole number of records
left = int(sys.argv[2]) << 20
with open(sys.argv[1], "wb") as f:
    while left:
        f.write(chunk[:left])
        left -= min(left, len(chunk))
PY
      ;;
    random)
      # openssl ends on a broken pipe when head has enough: not a failure.
      { openssl enc -aes-128-ctr -pass pass:scan -nosalt -pbkdf2 -in /dev/zero 2>/dev/null || true; } |
        head -c $((size_mib << 20)) >"$2"
      ;;
  esac
}

# new_version LOCAL NEW: LOCAL with 1 KiB inserted after its first 5,000
# bytes and ten 64 KiB regions rewritten, spread over the file.
new_version() {
  { head -c 5000 "$1"; head -c 1024 /dev/urandom; tail -c +5001 "$1"; } >"$2"
  local size k
  size=$(stat -c %s "$2")
  for k in $(seq 0 9); do
    head -c 65536 /dev/urandom |
      dd of="$2" bs=65536 seek=$(((k * size / 10 + 12345) / 65536)) conv=notrunc status=none
  done
}

# scan_time BLOCK: the best time of ROUNDS syncs of the client's local file
# to the published one, or "> TIMEOUT"; checks that each built the file
# from a delta.
scan_time() {
  local best_s="" s start rc
  for _ in $(seq "$rounds"); do
    rm -rf "$work/client" && mkdir -p "$work/client" && cp "$work/local.pak" "$work/client/Data.pak"
    start=$(now)
    rc=0
    timeout "$timeout_s" "$tool" sync "$work/client" --manifest "$srv/patch/manifest.json" \
      --files-base "$base" >/dev/null 2>"$work/sync.err" || rc=$?
    s=$(echo "$(now) - $start" | bc -l)
    if [ "$rc" = 124 ]; then
      echo "> $timeout_s"
      return
    fi
    [ "$rc" = 0 ] || { cat "$work/sync.err" >&2; exit 1; }
    grep -q "^delta Data.pak" "$work/sync.err" || { cat "$work/sync.err" >&2; exit 1; }
    cmp -s "$work/client/Data.pak" "$srv/patch/files/Data.pak" || { echo "sync built a wrong file" >&2; exit 1; }
    if [[ -z "$best_s" ]] || (( $(echo "$s < $best_s" | bc -l) )); then best_s=$s; fi
  done
  printf '%.2f' "$best_s"
}

processor_line
printf 'one %d MiB file, best of %d; goal: each sync at most 1.2x random data with the same blocks\n' \
  "$size_mib" "$rounds"
printf '%-8s %-7s %10s %14s %12s %s\n' data block "sync (s)" "vs random" "sha256 (s)" "delta line"
declare -A times
for c in "random 16384" "zeros 16384" "pattern 16384" "random 1024" "zeros 1024"; do
  read -r kind block <<<"$c"
  local_file "$kind" "$work/local.pak"
  rm -f "$srv/patch/files"/Data.pak*
  new_version "$work/local.pak" "$srv/patch/files/Data.pak"
  "$tool" manifest "$srv/patch/files" --version bench --generated-at bench --block-index \
    --block-size "$block" --block-index-min 1M >"$srv/patch/manifest.json" 2>/dev/null
  cat "$srv/patch/files/Data.pak" "$work/local.pak" >/dev/null
  t=$(scan_time)
  times[$kind.$block]=$t
  ratio=""
  r=${times[random.$block]}
  if [[ "$t" != ">"* && "$r" != ">"* ]]; then ratio=$(printf '%.2f' "$(echo "$t / $r" | bc -l)"); fi
  floor=$(best openssl dgst -sha256 "$work/local.pak")
  line=""
  [[ "$t" == ">"* ]] || line=$(grep "^delta Data.pak" "$work/sync.err" | sed 's/^delta Data.pak //')
  printf '%-8s %-7s %10s %14s %12.2f %s\n' "$kind" "$block" "$t" "$ratio" "$floor" "$line"
  rm -f "$work/local.pak"
done
