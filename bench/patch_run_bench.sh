#!/usr/bin/env bash
# A warm patch run against `brightfold-tool verify` on the same client, in the
# same run, through the stand-in CMS on loopback (the same hashing on the same
# processors, the run's documents and publishing on top); then the processor
# time of the two refresh loops left idle for a minute.
#
#   bench/patch_run_bench.sh [BUILD]   (default build/linux-bench: configured with
#                                       -DBRIGHTFOLD_BUILD_BENCH=ON)
#
# SIZE_MIB (default 2048), ROUNDS (default 3, best time counts), IDLE_SECONDS
# (default 60). Everything lives in one folder under /tmp, removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/linux-bench}
if [ ! -x "$build/bin/patch_run_bench" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIGHTFOLD_BUILD_BENCH=ON \
    -DBRIGHTFOLD_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" --target patch_run_bench brightfold-tool brightfold-cms >/dev/null
fi
bin=$(realpath "$build/bin")
size_mib=${SIZE_MIB:-2048}
rounds=${ROUNDS:-3}
idle=${IDLE_SECONDS:-60}
source bench/common.sh
work=$(mktemp -d /tmp/brightfold-bench-run.XXXXXX)
cms_pid=""
trap '[ -n "$cms_pid" ] && kill "$cms_pid" 2>/dev/null; rm -rf "$work"' EXIT

# The demo realm's documents with a generated client of a few hundred files.
mkdir -p "$work/site"
cp demo/site/payload.json demo/site/access.json "$work/site/"
echo '{"patch_version":"bench","launcher_version":""}' >"$work/site/site.json"
make_client "$work/site/client" "$size_mib"
cp -r "$work/site/client" "$work/player"

"$bin/brightfold-cms" --site "$work/site" --port 0 --port-file "$work/port" >"$work/cms.log" 2>&1 &
cms_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
api="http://127.0.0.1:$(cat "$work/port")/api/v1/launcher"
manifest="http://127.0.0.1:$(cat "$work/port")/patch/manifest.json"
curl -s -o /dev/null "$manifest"  # the CMS hashes the client once
find "$work/player" -type f -exec cat {} + >/dev/null  # warm the page cache


processor_line
t_verify=$(best "$bin/brightfold-tool" verify "$work/player" --manifest "$manifest")
t_run=$(best "$bin/patch_run_bench" run "$api" "$work/player")
"$bin/patch_run_bench" run "$api" "$work/player"
printf 'brightfold-tool verify   %6.3f s\n' "$t_verify"
printf 'warm patch run           %6.3f s\n' "$t_run"
printf 'run / verify:            %.2f (goal <= 1.1)\n' "$(echo "$t_run / $t_verify" | bc -l)"
"$bin/patch_run_bench" idle "$api" "$work/player" "$idle"
