#!/usr/bin/env bash
# Verification speed of a warm client folder: `brightfold-tool verify` against
# `openssl dgst -sha256` and `sha256sum` over the same files, in the same run,
# reported as ratios; and the tool's peak memory.
#
#   bench/verify_bench.sh [TOOL]      (default build/linux/bin/brightfold-tool)
#
# SIZE_MIB (default 2048) sets the folder's size, ROUNDS (default 3) how often
# each command runs; the best time of each counts. Everything lives in one
# folder under /tmp that is removed at the end.
set -euo pipefail
tool=$(realpath "${1:-build/linux/bin/brightfold-tool}")
size_mib=${SIZE_MIB:-2048}
rounds=${ROUNDS:-3}
work=$(mktemp -d /tmp/brightfold-bench-verify.XXXXXX)
trap 'rm -rf "$work"' EXIT

# A few hundred files of mixed sizes: a handful of large archives, some
# medium files and many small ones, as a game client has.
python3 - "$work/client" "$size_mib" <<'PY'
import os, sys
root, total = sys.argv[1], int(sys.argv[2]) << 20
block = os.urandom(64 << 20)
plan = [(3, 200 << 20), (20, 40 << 20), (100, 4 << 20), (250, 256 << 10), (100, 8 << 10)]
scale = total / sum(n * s for n, s in plan)
i = 0
for n, size in plan:
    size = max(1, int(size * scale))
    for _ in range(n):
        path = os.path.join(root, "Data%d" % (i % 7), "file%04d.bin" % i)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            left, off = size, (i * 7919) % len(block)
            while left:
                piece = block[off:off + left] or block[:left]
                f.write(piece)
                left -= len(piece)
                off = 0
        i += 1
PY

"$tool" manifest "$work/client" --version bench --generated-at bench >"$work/manifest.json" 2>/dev/null
mapfile -d '' files < <(find "$work/client" -type f -print0 | sort -z)
cat "${files[@]}" >/dev/null  # warm the page cache
bytes=$(cat "${files[@]}" | wc -c)

best() {  # best wall time in seconds of ROUNDS runs of "$@"
  local best_s="" s
  for _ in $(seq "$rounds"); do
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    s=$(echo "$end - $start" | bc -l)
    if [[ -z "$best_s" ]] || (( $(echo "$s < $best_s" | bc -l) )); then best_s=$s; fi
  done
  echo "$best_s"
}

t_tool=$(best "$tool" verify "$work/client" --manifest "$work/manifest.json")
t_openssl=$(best openssl dgst -sha256 "${files[@]}")
t_sha256sum=$(best sha256sum "${files[@]}")
peak_kib=$(/usr/bin/time -f %M "$tool" verify "$work/client" --manifest "$work/manifest.json" 2>&1 >/dev/null | tail -1)

mib=$(echo "$bytes / 1048576" | bc -l)
printf 'files: %d, %.0f MiB, warm cache, %s processors\n' "${#files[@]}" "$mib" "$(nproc)"
printf 'brightfold-tool verify  %6.3f s  %7.0f MiB/s\n' "$t_tool" "$(echo "$mib / $t_tool" | bc -l)"
printf 'openssl dgst -sha256    %6.3f s  %7.0f MiB/s\n' "$t_openssl" "$(echo "$mib / $t_openssl" | bc -l)"
printf 'sha256sum               %6.3f s  %7.0f MiB/s\n' "$t_sha256sum" "$(echo "$mib / $t_sha256sum" | bc -l)"
printf 'speed ratio vs openssl:   %.2f (goal >= 0.9)\n' "$(echo "$t_openssl / $t_tool" | bc -l)"
printf 'speed ratio vs sha256sum: %.2f (goal >= 2)\n' "$(echo "$t_sha256sum / $t_tool" | bc -l)"
printf 'peak memory of verify:    %.1f MiB (goal < 32)\n' "$(echo "$peak_kib / 1024" | bc -l)"
