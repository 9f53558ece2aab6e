#!/usr/bin/env bash
# One large file from nginx on 127.0.0.1 into an empty client folder: this
# build's `brightfold-tool sync` against an older build's (the comparison of
# a change to the download path), in the same run, with two floors measured
# beside them: `curl -o FILE` alone (the download, nothing hashed) and
# `openssl dgst -sha256` of the same file from the page cache (the hashing).
# The sync receives and hashes at once, so it cannot beat the slower of the
# two: on a processor without SHA instructions that is the hashing, and the
# goal is the floor, not a ratio against the old build. Also the new build's
# peak memory and processor time.
#
#   bench/large_file_bench.sh OLD_TOOL [TOOL]   (TOOL: build/linux/bin/brightfold-tool)
#
# SIZE_MIB (default 512) and ROUNDS (default 5); the best time of each counts.
set -euo pipefail
export LC_ALL=C  # printf reads and writes decimal points
old=$(realpath "$1")
tool=$(realpath "${2:-build/linux/bin/brightfold-tool}")
size_mib=${SIZE_MIB:-512}
source "$(dirname "$0")/common.sh"
rounds=${ROUNDS:-5}
work=$(mktemp -d /tmp/brightfold-bench-large.XXXXXX)
server=""
cleanup() {
  if [[ -n "$server" ]]; then kill "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
now() { date +%s.%N; }

mkdir -p "$work/srv/patch" "$work/nginx"
one_file "$work/srv/patch/Data.pak" "$size_mib"
"$tool" manifest "$work/srv/patch" --version bench --generated-at bench >"$work/manifest.json" 2>/dev/null

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
write_nginx_conf "$work/nginx" "access_log off;" "sendfile on;" \
  "server { listen 127.0.0.1:$port; root $work/srv; }"
/usr/sbin/nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" -g 'daemon off;' &
server=$!
base="http://127.0.0.1:$port/patch/"
for _ in $(seq 50); do curl -sf -o /dev/null -r 0-0 "${base}Data.pak" && break; sleep 0.1; done
cat "$work/srv/patch/Data.pak" >/dev/null  # nginx reads from a warm cache

sync_with() { rm -rf "$work/client"; "$1" sync "$work/client" --manifest "$work/manifest.json" --files-base "$base" >/dev/null; }
curl_only() { rm -f "$work/curl.pak"; curl -s -o "$work/curl.pak" "${base}Data.pak"; }

# Interleaved, so that both builds meet the same machine.
t_old=$(best sync_with "$old")
t_new=$(best sync_with "$tool")
t_old2=$(best sync_with "$old")
t_old=$(echo "if ($t_old2 < $t_old) $t_old2 else $t_old" | bc -l)
t_curl=$(best curl_only)
rm -f "$work/curl.pak"
t_dgst=$(best openssl dgst -sha256 "$work/srv/patch/Data.pak")
floor=$(echo "if ($t_dgst > $t_curl) $t_dgst else $t_curl" | bc -l)
floor_name="curl -o alone"
(( $(echo "$t_dgst > $t_curl" | bc -l) )) && floor_name="openssl dgst -sha256"
rm -rf "$work/client"
usage=$(/usr/bin/time -f '%M %U %S' "$tool" sync "$work/client" --manifest "$work/manifest.json" \
  --files-base "$base" 2>&1 >/dev/null | tail -1)
cmp -s "$work/client/Data.pak" "$work/srv/patch/Data.pak"
read -r peak_kib user_s sys_s <<<"$usage"

processor_line
printf 'one file of %d MiB from nginx on 127.0.0.1, best of %d\n' "$size_mib" "$rounds"
printf 'old build sync        %6.3f s  %6.0f MiB/s\n' "$t_old" "$(echo "$size_mib / $t_old" | bc -l)"
printf 'this build sync       %6.3f s  %6.0f MiB/s\n' "$t_new" "$(echo "$size_mib / $t_new" | bc -l)"
printf 'curl -o alone         %6.3f s  %6.0f MiB/s\n' "$t_curl" "$(echo "$size_mib / $t_curl" | bc -l)"
printf 'openssl dgst -sha256  %6.3f s  %6.0f MiB/s\n' "$t_dgst" "$(echo "$size_mib / $t_dgst" | bc -l)"
printf 'this build / floor (%s): %.2f (goal <= 1.1)\n' "$floor_name" "$(echo "$t_new / $floor" | bc -l)"
printf 'speed ratio, this build vs old: %.2f (no goal of its own: at most old / floor = %.2f here)\n' \
  "$(echo "$t_old / $t_new" | bc -l)" "$(echo "$t_old / $floor" | bc -l)"
printf 'peak memory of sync:            %.1f MiB (goal < 32)\n' "$(echo "$peak_kib / 1024" | bc -l)"
printf 'processor time of sync:         %.2f s user, %.2f s system\n' "$user_s" "$sys_s"
