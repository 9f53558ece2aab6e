#!/usr/bin/env bash
# What a patch run sends over the wire, against zsync 0.6.2 on the same nginx,
# all in one run on loopback:
#   1. delta: a 256 MiB file with ten scattered 64 KiB rewrites and 1 KiB
#      inserted near its start; brightfold-tool sync (published with
#      manifest --block-index) against zsyncmake + zsync, for several block
#      sizes: bytes the server sent (index or control file included), and
#      wall time; then the same delta from hosts that answer a request for
#      several ranges with the whole file (nginx with max_ranges 1, nginx's
#      proxy_cache on a miss), against the figure of a host that honours them;
#   2. resume: a 512 MiB download cut by the server at half (brightfold-cms
#      with a truncate fault), and brightfold-tool sync killed at half and
#      run again (nginx): what the next attempt transfers;
#   3. no regression: a full download of an empty client against a
#      brightfold-tool built before this change (BASELINE_TOOL);
#   4. a large delta: a 4 GiB file with four 64 KiB regions changed,
#      brightfold-tool sync against zsync with 16 KiB blocks: wall time and
#      bytes, and the tool's peak memory.
# Goals: the delta's wall time at most 0.9x zsync's at 256 MiB and 0.8x at
# 4 GiB; the bytes are compared with zsync's for information.
#
#   bench/delta_bench.sh [TOOL]    (default build/linux/bin/brightfold-tool;
#                                   brightfold-cms is taken from beside it)
#
# SIZE_MIB (256), BLOCK_SIZES ("4096 8192 16384 32768"), RESUME_MIB (512),
# MEMORY_GIB (4, the size of the large delta; 0 skips it: it needs three
# times that on the disk), ROUNDS (3, best time counts), BASELINE_TOOL
# (unset: no comparison). Installs Debian's zsync when it is missing (root).
# Everything lives in one folder under /tmp, removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
tool=$(realpath "${1:-build/linux/bin/brightfold-tool}")
cms=$(dirname "$tool")/brightfold-cms
size_mib=${SIZE_MIB:-256}
block_sizes=${BLOCK_SIZES:-"4096 8192 16384 32768"}
resume_mib=${RESUME_MIB:-512}
memory_gib=${MEMORY_GIB:-4}
rounds=${ROUNDS:-3}

if ! command -v zsyncmake >/dev/null; then
  [ "$(id -u)" = 0 ] || { echo "delta_bench: zsync is missing (apt-get install zsync)" >&2; exit 1; }
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q zsync >/dev/null
fi

work=$(mktemp -d /tmp/brightfold-bench-delta.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
now() { date +%s.%N; }
mib() { echo "scale=2; $1 / 1048576" | bc; }
pct() { echo "scale=2; 100 * $1 / $2" | bc; }

# nginx on loopback ports over the same folder: one at full speed, one at
# 200 MB/s so that a run can be killed near a given point, one with
# max_ranges 1, and a proxy_cache in front of the first (each /missN/ prefix
# a fresh set of cache keys, so every run starts on a miss). The access log
# has the bytes each answer's body really carried, and the port it came
# from.
srv=$work/srv
mkdir -p "$srv/patch/files" "$work/nginx/cache"
port=$(free_port)
slow_port=$(free_port)
single_port=$(free_port)
cache_port=$(free_port)
user=""
[ "$(id -u)" = 0 ] && user="user root;"
cat >"$work/nginx/nginx.conf" <<EOF
$user
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 64; }
http {
  log_format sent '\$request_method \$uri \$status \$body_bytes_sent "\$http_range" \$server_port';
  access_log $work/nginx/access.log sent;
  client_body_temp_path $work/nginx;
  proxy_temp_path $work/nginx;
  fastcgi_temp_path $work/nginx;
  uwsgi_temp_path $work/nginx;
  scgi_temp_path $work/nginx;
  sendfile on;
  server { listen 127.0.0.1:$port; root $srv; }
  server { listen 127.0.0.1:$slow_port; root $srv; limit_rate 200m; }
  server { listen 127.0.0.1:$single_port; root $srv; max_ranges 1; }
  proxy_cache_path $work/nginx/cache keys_zone=bench:1m max_size=4g inactive=1h use_temp_path=off;
  server {
    listen 127.0.0.1:$cache_port;
    location ~ ^/miss[0-9]+(/.*)\$ {
      proxy_pass http://127.0.0.1:$port\$1\$is_args\$args;
      proxy_cache bench;
      proxy_cache_key \$scheme\$host\$request_uri;
      proxy_cache_valid 200 1h;
      proxy_cache_lock on;
    }
  }
}
EOF
/usr/sbin/nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" -g 'daemon off;' &
pids+=($!)
log=$work/nginx/access.log
for _ in $(seq 50); do curl -sf -o /dev/null "http://127.0.0.1:$port/" -r 0-0 2>/dev/null && break; [ -e "$log" ] && break; sleep 0.1; done
sleep 0.3
mark() { wc -l <"$log"; }
sent_since() { tail -n +"$(($1 + 1))" "$log" | awk '{ s += $4 } END { print s + 0 }'; }
# sent_on MARK PORT: the body bytes, and the answers, of one server since MARK.
sent_on() { tail -n +"$(($1 + 1))" "$log" | awk -v p="$2" '$NF == p { s += $4; n++ } END { print s + 0, n + 0 }'; }

# --- 1. delta against zsync -------------------------------------------------
python3 - "$work/old.pak" "$srv/patch/files/Data.pak" "$size_mib" <<'PY'
import os, random, sys
old_path, new_path, mib = sys.argv[1], sys.argv[2], int(sys.argv[3])
random.seed(20261201)
with open(old_path, "wb") as f:
    for _ in range(mib // 16):
        f.write(os.urandom(16 << 20))
data = bytearray(open(old_path, "rb").read())
# Ten 64 KiB rewrites scattered over the file, then 1 KiB inserted near the
# start (so every later byte moved).
size = len(data)
for k in range(10):
    at = (k * size) // 10 + random.randrange(size // 20)
    data[at:at + 65536] = os.urandom(65536)
data[5000:5000] = os.urandom(1024)
open(new_path, "wb").write(data)
PY
new=$srv/patch/files/Data.pak
new_size=$(stat -c %s "$new")
cat "$new" "$work/old.pak" >/dev/null

source bench/common.sh
processor_line
printf '\n1. delta of one %d MiB file (ten 64 KiB rewrites, 1 KiB inserted near the start)\n' "$size_mib"
printf '%-10s %-16s %12s %14s %8s %9s\n' "block" "tool" "index bytes" "server bytes" "% file" "time (s)"
for b in $block_sizes; do
  # brightfold-tool: the index beside the file, named in the manifest.
  "$tool" manifest "$srv/patch/files" --version bench --generated-at bench --block-index \
    --block-size "$b" --block-index-min 1M >"$srv/patch/manifest.json" 2>/dev/null
  index_bytes=$(stat -c %s "$new.brightfold.idx")
  best_t="" bytes=0
  for _ in $(seq "$rounds"); do
    rm -rf "$work/client" && mkdir -p "$work/client" && cp "$work/old.pak" "$work/client/Data.pak"
    m=$(mark)
    start=$(now)
    "$tool" sync "$work/client" --manifest "$srv/patch/manifest.json" \
      --files-base "http://127.0.0.1:$port/patch/files/" >/dev/null 2>"$work/sync.err"
    t=$(echo "$(now) - $start" | bc -l)
    bytes=$(sent_since "$m")
    cmp -s "$work/client/Data.pak" "$new" || { echo "brightfold-tool built a wrong file" >&2; exit 1; }
    if [[ -z "$best_t" ]] || (( $(echo "$t < $best_t" | bc -l) )); then best_t=$t; fi
  done
  grep -q "^delta Data.pak" "$work/sync.err" || { cat "$work/sync.err" >&2; exit 1; }
  printf '%-10s %-16s %12d %14d %8s %9.2f\n' "$b" "brightfold-tool" "$index_bytes" "$bytes" "$(pct "$bytes" "$new_size")" "$best_t"
  our_t=$best_t our_bytes=$bytes

  # zsync with the same block size, on the same server.
  zsyncmake -b "$b" -u Data.pak -o "$new.zsync" "$new" 2>/dev/null
  control_bytes=$(stat -c %s "$new.zsync")
  best_t="" bytes=0
  for _ in $(seq "$rounds"); do
    rm -rf "$work/zclient" && mkdir -p "$work/zclient" && cp "$work/old.pak" "$work/zclient/old.pak"
    m=$(mark)
    start=$(now)
    (cd "$work/zclient" && zsync -q -i old.pak -o Data.pak "http://127.0.0.1:$port/patch/files/Data.pak.zsync" >/dev/null 2>&1)
    t=$(echo "$(now) - $start" | bc -l)
    bytes=$(sent_since "$m")
    cmp -s "$work/zclient/Data.pak" "$new" || { echo "zsync built a wrong file" >&2; exit 1; }
    if [[ -z "$best_t" ]] || (( $(echo "$t < $best_t" | bc -l) )); then best_t=$t; fi
  done
  printf '%-10s %-16s %12d %14d %8s %9.2f\n' "$b" "zsync" "$control_bytes" "$bytes" "$(pct "$bytes" "$new_size")" "$best_t"
  printf '%-10s brightfold-tool / zsync: time %s (goal <= 0.9), bytes %s\n' "" \
    "$(ratio "$our_t" "$best_t")" "$(ratio "$our_bytes" "$bytes")"
  # Out of the folder the next manifest is made of, or the next sync would
  # fetch it as a client file.
  rm -f "$new.zsync"
done
# zsyncmake's own choice of block size.
zsyncmake -u Data.pak -o "$new.zsync" "$new" 2>/dev/null
zb=$(sed -n 's/^Blocksize: //p' "$new.zsync")
rm -rf "$work/zclient" && mkdir -p "$work/zclient" && cp "$work/old.pak" "$work/zclient/old.pak"
m=$(mark)
start=$(now)
(cd "$work/zclient" && zsync -q -i old.pak -o Data.pak "http://127.0.0.1:$port/patch/files/Data.pak.zsync" >/dev/null 2>&1)
t=$(echo "$(now) - $start" | bc -l)
bytes=$(sent_since "$m")
printf '%-10s %-16s %12d %14d %8s %9.2f  (zsyncmake default)\n' "$zb" "zsync" "$(stat -c %s "$new.zsync")" "$bytes" "$(pct "$bytes" "$new_size")" "$t"
rm -f "$new.zsync"

# The same delta at the default block size from hosts that answer a request
# for several ranges with the whole file; BASELINE_TOOL shows the build
# before, which took that answer as the download. Each row is one run.
"$tool" manifest "$srv/patch/files" --version bench --generated-at bench --block-index \
  --block-size 16384 --block-index-min 1M >"$srv/patch/manifest.json" 2>/dev/null
printf '\n1b. the same delta (16 KiB blocks) from hosts that answer several ranges with the whole file\n'
printf '%-22s %-10s %14s %9s %9s  %s\n' "host" "build" "server bytes" "answers" "time (s)" "sync's summary"
miss=0
# delta_from LABEL BUILD TOOL PORT BASE: one run, its row; sets bytes.
delta_from() {
  rm -rf "$work/client" && mkdir -p "$work/client" && cp "$work/old.pak" "$work/client/Data.pak"
  local m start t answers
  m=$(mark)
  start=$(now)
  "$3" sync "$work/client" --manifest "$srv/patch/manifest.json" --files-base "$5" \
    >"$work/sync.out" 2>"$work/sync.err"
  t=$(echo "$(now) - $start" | bc -l)
  sleep 0.2  # the access log's lines of answers cut short
  read -r bytes answers < <(sent_on "$m" "$4")
  cmp -s "$work/client/Data.pak" "$new" || { echo "$1: a wrong file" >&2; cat "$work/sync.err" >&2; exit 1; }
  printf '%-22s %-10s %14d %9d %9.2f  %s\n' "$1" "$2" "$bytes" "$answers" "$t" "$(cat "$work/sync.out")"
}
builds=("this:$tool")
[ -n "${BASELINE_TOOL:-}" ] && builds+=("before:$(realpath "$BASELINE_TOOL")")
for b in "${builds[@]}"; do
  name=${b%%:*} bin=${b#*:}
  delta_from "several ranges" "$name" "$bin" "$port" "http://127.0.0.1:$port/patch/files/"
  [ "$name" = this ] && multi_bytes=$bytes
  delta_from "max_ranges 1" "$name" "$bin" "$single_port" "http://127.0.0.1:$single_port/patch/files/"
  [ "$name" = this ] && single_bytes=$bytes
  grep -h "^single ranges" "$work/sync.err" || true
  miss=$((miss + 1))
  delta_from "proxy_cache, a miss" "$name" "$bin" "$cache_port" "http://127.0.0.1:$cache_port/miss$miss/patch/files/"
  [ "$name" = this ] && cache_bytes=$bytes
done
printf 'max_ranges 1 against several ranges: %.2f, proxy_cache on a miss: %.2f (goal at most 2)\n' \
  "$(echo "$single_bytes / $multi_bytes" | bc -l)" "$(echo "$cache_bytes / $multi_bytes" | bc -l)"
rm -rf "$work/client" "$work/zclient" "$work/old.pak" "$srv/patch/files"/Data.pak*

# --- 2. resume ---------------------------------------------------------------
mkdir -p "$work/site/client"
# openssl ends on a broken pipe when head has enough: not a failure.
{ openssl enc -aes-128-ctr -pass pass:bench -nosalt -pbkdf2 -in /dev/zero 2>/dev/null || true; } |
  head -c $((resume_mib << 20)) >"$work/site/client/Big.pak"
big_size=$(stat -c %s "$work/site/client/Big.pak")
half=$((big_size / 2))
ln "$work/site/client/Big.pak" "$srv/patch/files/Big.pak"
"$tool" manifest "$work/site/client" --version bench --generated-at bench >"$work/big-manifest.json" 2>/dev/null
echo '{"patch_version": "bench"}' >"$work/site/site.json"
printf '\n2. resume of one %d MiB file\n' "$resume_mib"

# a) cut by the server at half: the stand-in CMS sends half and hangs up.
"$cms" --site "$work/site" --port 0 --port-file "$work/cms.port" \
  --fault "/patch/files/Big.pak=truncate=$half,times=1" >"$work/cms.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/cms.port" ] && break; sleep 0.1; done
cms_base="http://127.0.0.1:$(cat "$work/cms.port")"
rm -rf "$work/client" && mkdir -p "$work/client"
"$tool" sync "$work/client" --manifest "$work/big-manifest.json" --files-base "$cms_base/patch/files/" \
  >/dev/null 2>"$work/sync.err"
cmp -s "$work/client/Big.pak" "$work/site/client/Big.pak"
# The CMS logs the length of each answer it sends whole; the first one it
# cut at $half by the fault.
second=$(awk '$2 ~ /^\/patch\/files\/Big.pak/ && $3 == 206 { print $4 }' "$work/cms.log" | tail -1)
printf 'cut by the server at half:  first answer %d bytes (cut), next attempt %d bytes: %s %% of the file\n' \
  "$half" "$second" "$(pct "$second" "$big_size")"
grep "^resumed" "$work/sync.err" || true

# b) brightfold-tool killed at half, run again (nginx counts the bytes).
rm -rf "$work/client" && mkdir -p "$work/client"
"$tool" sync "$work/client" --manifest "$work/big-manifest.json" \
  --files-base "http://127.0.0.1:$slow_port/patch/files/" >/dev/null 2>&1 &
victim=$!
while :; do
  n=$(stat -c %s "$work/client/Big.pak.brightfold.tmp" 2>/dev/null || echo 0)
  [ "$n" -ge "$half" ] && break
  kill -0 "$victim" 2>/dev/null || { echo "the run ended before half" >&2; exit 1; }
  sleep 0.01
done
kill -9 "$victim"
wait "$victim" 2>/dev/null || true
kept=$(stat -c %s "$work/client/Big.pak.brightfold.tmp")
m=$(mark)
"$tool" sync "$work/client" --manifest "$work/big-manifest.json" \
  --files-base "http://127.0.0.1:$port/patch/files/" >/dev/null 2>"$work/sync.err"
bytes=$(sent_since "$m")
cmp -s "$work/client/Big.pak" "$work/site/client/Big.pak"
printf 'killed at %s %% and run again: the next run sent %d bytes: %s %% of the file\n' \
  "$(pct "$kept" "$big_size")" "$bytes" "$(pct "$bytes" "$big_size")"
grep "^resumed" "$work/sync.err" || true

# --- 3. no regression ---------------------------------------------------------
printf '\n3. full download of an empty client (one %d MiB file, nginx), best of %d\n' "$resume_mib" "$rounds"
full_time() {
  local best="" t start
  for _ in $(seq "$rounds"); do
    rm -rf "$work/client"
    start=$(now)
    "$1" sync "$work/client" --manifest "$work/big-manifest.json" \
      --files-base "http://127.0.0.1:$port/patch/files/" >/dev/null 2>&1
    t=$(echo "$(now) - $start" | bc -l)
    if [[ -z "$best" ]] || (( $(echo "$t < $best" | bc -l) )); then best=$t; fi
  done
  echo "$best"
}
t_new=$(full_time "$tool")
printf 'brightfold-tool (this build)    %6.3f s\n' "$t_new"
if [ -n "${BASELINE_TOOL:-}" ]; then
  t_old=$(full_time "$BASELINE_TOOL")
  printf 'brightfold-tool (before)        %6.3f s\n' "$t_old"
  printf 'speed against before: %.3f (goal >= 0.95)\n' "$(echo "$t_old / $t_new" | bc -l)"
fi
rm -rf "$work/client" "$work/site" "$srv/patch/files/Big.pak"

if [ "$memory_gib" -gt 0 ]; then
  printf '\n4. delta of one %d GiB file (four 64 KiB regions changed), 16 KiB blocks\n' "$memory_gib"
  mkdir -p "$work/client"
  { openssl enc -aes-128-ctr -pass pass:memory -nosalt -pbkdf2 -in /dev/zero 2>/dev/null || true; } |
    head -c $((memory_gib << 30)) >"$srv/patch/files/Huge.pak"
  # The old file: the new one with four regions other (the same each time).
  old_file() {
    local k at
    cp "$srv/patch/files/Huge.pak" "$1"
    for k in 0 1 2 3; do
      at=$((k * memory_gib * 256 + 1))  # in MiB: 1, 1025, 2049, 3073 at 4 GiB
      { openssl enc -aes-128-ctr -pass pass:old$k -nosalt -pbkdf2 -in /dev/zero 2>/dev/null || true; } |
        head -c 65536 | dd of="$1" bs=1M seek="$at" conv=notrunc status=none
    done
  }
  "$tool" manifest "$srv/patch/files" --version bench --generated-at bench --block-index \
    --block-size 16384 >"$work/huge-manifest.json" 2>/dev/null
  old_file "$work/client/Huge.pak"
  cat "$srv/patch/files/Huge.pak" "$work/client/Huge.pak" >/dev/null
  m=$(mark)
  usage=$(/usr/bin/time -f '%M %e' "$tool" sync "$work/client" --manifest "$work/huge-manifest.json" \
    --files-base "http://127.0.0.1:$port/patch/files/" 2>&1 >/dev/null | tail -1)
  our_bytes=$(sent_since "$m")
  read -r peak_kib our_t <<<"$usage"
  cmp -s "$work/client/Huge.pak" "$srv/patch/files/Huge.pak"
  rm -rf "$work/client"
  zsyncmake -b 16384 -u Huge.pak -o "$srv/patch/files/Huge.pak.zsync" "$srv/patch/files/Huge.pak" 2>/dev/null
  mkdir -p "$work/zclient"
  old_file "$work/zclient/old.pak"
  cat "$work/zclient/old.pak" >/dev/null
  m=$(mark)
  start=$(now)
  (cd "$work/zclient" && zsync -q -i old.pak -o Huge.pak "http://127.0.0.1:$port/patch/files/Huge.pak.zsync" >/dev/null 2>&1)
  z_t=$(echo "$(now) - $start" | bc -l)
  z_bytes=$(sent_since "$m")
  cmp -s "$work/zclient/Huge.pak" "$srv/patch/files/Huge.pak" || { echo "zsync built a wrong file" >&2; exit 1; }
  rm -rf "$work/zclient"
  printf '%-16s %9.2f s %14d bytes\n' "brightfold-tool" "$our_t" "$our_bytes"
  printf '%-16s %9.2f s %14d bytes\n' "zsync" "$z_t" "$z_bytes"
  printf 'brightfold-tool / zsync: time %s (goal <= 0.8), bytes %s\n' "$(ratio "$our_t" "$z_t")" \
    "$(ratio "$our_bytes" "$z_bytes")"
  printf 'peak memory of the delta: %s MiB (goal < 64)\n' "$(mib $((peak_kib * 1024)))"
fi
