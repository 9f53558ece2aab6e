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
