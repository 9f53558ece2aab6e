#!/usr/bin/env bash
# Verification speed of a warm client folder: `brightfold-tool verify`
# against N `openssl dgst -sha256` processes and N `sha256sum` processes over
# the same files, N being the processors this run may use (its affinity:
# start it under `taskset -c ...`), each process given one of N lists
# balanced by size (the largest file to the lightest list first); in the same
# run, as ratios. Also `openssl speed -multi N` (SHA-256 of 256 KiB blocks in
# memory: the most N processors hash), and the tool's peak memory.
#
#   bench/verify_bench.sh [TOOL]      (default build/linux/bin/brightfold-tool)
#
# SIZE_MIB (default 2048) sets the folder's size, ROUNDS (default 3) how often
# each command runs; the best time of each counts. CORES (for example
# "1 2 4 8") repeats the comparison pinned to the first K of the processors
# this run may use, one line each. Everything lives in one folder under /tmp
# that is removed at the end.
set -euo pipefail
export LC_ALL=C  # printf reads and writes decimal points
tool=$(realpath "${1:-build/linux/bin/brightfold-tool}")
size_mib=${SIZE_MIB:-2048}
rounds=${ROUNDS:-3}
source "$(dirname "$0")/common.sh"
work=$(mktemp -d /tmp/brightfold-bench-verify.XXXXXX)
trap 'rm -rf "$work"' EXIT

# A few hundred files of mixed sizes: a handful of large archives, some
# medium files and many small ones, as a game client has.
make_client "$work/client" "$size_mib"

"$tool" manifest "$work/client" --version bench --generated-at bench >"$work/manifest.json" 2>/dev/null
mapfile -d '' files < <(find "$work/client" -type f -print0 | sort -z)
cat "${files[@]}" >/dev/null  # warm the page cache
bytes=$(cat "${files[@]}" | wc -c)
mib=$(echo "$bytes / 1048576" | bc -l)

# lists N: N files list.K of NUL-separated paths, balanced by size.
lists() {
  find "$work/client" -type f -printf '%s %p\0' | python3 -c '
import sys
n, entries = int(sys.argv[1]), sys.stdin.buffer.read().split(b"\0")
sized = sorted(((int(e.split(b" ", 1)[0]), e.split(b" ", 1)[1]) for e in entries if e), reverse=True)
load, out = [0] * n, [[] for _ in range(n)]
for size, path in sized:
    k = load.index(min(load))
    load[k] += size
    out[k].append(path)
for k in range(n):
    with open("%s/list.%d" % (sys.argv[2], k), "wb") as f:
        f.write(b"\0".join(out[k]))
' "$1" "$work"
}
# Commands run under "${pin[@]}" (nothing, or taskset for the CORES lines).
pin=()
# in_parallel N COMMAND...: COMMAND over each of the N lists at once.
in_parallel() {
  local n=$1 k pids=()
  shift
  for k in $(seq 0 $((n - 1))); do
    "${pin[@]}" xargs -0 -a "$work/list.$k" "$@" >/dev/null &
    pids+=($!)
  done
  wait "${pids[@]}"
}
# speed_mib N: MiB/s of `openssl speed -multi N`, SHA-256 on 256 KiB blocks.
speed_mib() {
  "${pin[@]}" openssl speed -multi "$1" -seconds 2 -bytes 262144 -evp sha256 2>/dev/null |
    awk '/^(evp|sha256)/ {v = $NF} END {sub(/k$/, "", v); printf "%.0f", v * 1000 / 1048576}'
}
verify() { "${pin[@]}" "$tool" verify "$work/client" --manifest "$work/manifest.json"; }
peak_mib() {
  "${pin[@]}" /usr/bin/time -f %M "$tool" verify "$work/client" --manifest "$work/manifest.json" 2>&1 >/dev/null |
    tail -1 | awk '{printf "%.1f", $1 / 1024}'
}

processor_line
n=$(nproc)
lists "$n"
t_tool=$(best verify)
t_openssl=$(best in_parallel "$n" openssl dgst -sha256)
t_sha256sum=$(best in_parallel "$n" sha256sum)
multi=$(speed_mib "$n")
peak=$(peak_mib)

printf 'files: %d, %.0f MiB, warm cache; N = %d processes (one a processor)\n' "${#files[@]}" "$mib" "$n"
printf 'brightfold-tool verify          %6.3f s  %7.0f MiB/s\n' "$t_tool" "$(echo "$mib / $t_tool" | bc -l)"
printf 'N x openssl dgst -sha256        %6.3f s  %7.0f MiB/s\n' "$t_openssl" "$(echo "$mib / $t_openssl" | bc -l)"
printf 'N x sha256sum                   %6.3f s  %7.0f MiB/s\n' "$t_sha256sum" "$(echo "$mib / $t_sha256sum" | bc -l)"
printf 'openssl speed -multi N (memory)           %7s MiB/s\n' "$multi"
printf 'speed ratio vs N x openssl dgst:   %.2f (goal >= 0.9)\n' "$(echo "$t_openssl / $t_tool" | bc -l)"
printf 'verify / openssl speed -multi N:   %.2f (goal >= 0.8)\n' "$(echo "$mib / $t_tool / $multi" | bc -l)"
printf 'speed ratio vs N x sha256sum:      %.2f (no goal: it depends on the SHA instructions, which coreutils does not use)\n' \
  "$(echo "$t_sha256sum / $t_tool" | bc -l)"
printf 'peak memory of verify:             %s MiB (goal < 32)\n' "$peak"

if [ -n "${CORES:-}" ]; then
  mapfile -t usable < <(taskset -cp $$ | sed 's/.*: //' | tr ',' '\n' |
    awk -F- '{if (NF == 2) for (i = $1; i <= $2; i++) print i; else print $1}')
  printf '\npinned to K processors: verify, K x openssl dgst, their ratio (goal >= 0.9);\n'
  printf 'openssl speed -multi K, verify / speed (goal >= 0.8); peak memory of verify\n'
  for k in $CORES; do
    if [ "$k" -gt "${#usable[@]}" ]; then
      echo "K=$k: only ${#usable[@]} processors usable"
      continue
    fi
    cpus=$(IFS=,; echo "${usable[*]:0:$k}")
    pin=(taskset -c "$cpus")
    lists "$k"
    t_v=$(best verify)
    t_o=$(best in_parallel "$k" openssl dgst -sha256)
    m=$(speed_mib "$k")
    printf 'K=%d (%s): %6.3f s, %6.3f s, %.2f; %s MiB/s, %.2f; %s MiB\n' "$k" "$cpus" "$t_v" "$t_o" \
      "$(echo "$t_o / $t_v" | bc -l)" "$m" "$(echo "$mib / $t_v / $m" | bc -l)" "$(peak_mib)"
  done
fi
