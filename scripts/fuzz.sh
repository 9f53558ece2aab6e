#!/bin/bash
# Builds the libFuzzer harnesses (the "fuzz" preset) and runs them one at a
# time, with a single libFuzzer job each.
#
#   scripts/fuzz.sh smoke [HARNESS...]
#       every harness for FUZZ_SMOKE_SECONDS (30) seconds over a copy of its
#       seed corpus (tests/fuzz/corpus/<name>); fails on any finding.
#   scripts/fuzz.sh long [SECONDS|-runs=N] [HARNESS...]
#       long runs (default 3600 seconds each) under nice, growing the corpus
#       in build/fuzz/corpus/<name>, never in the repository. With -runs=N,
#       FUZZ_LONG_SECONDS also bounds each run in time. Prints per harness the
#       executions, seconds, executions per second and findings, and appends
#       them to build/fuzz/long-runs.txt.
#
# Findings (crash-, leak-, timeout-, oom- files) go to build/fuzz/findings/<name>/;
# replay one with build/fuzz/bin/<name>_fuzz FILE.
set -euo pipefail
cd "$(dirname "$0")/.."

HARNESSES=(config_trailer config_file payload access patch_manifest update_manifest
           signed_document url endpoint patch_paths display image block_index byte_ranges)
BUILD=build/fuzz

usage() {
  sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

[ $# -ge 1 ] || usage
mode=$1
shift
limit=()
if [ "$mode" = long ]; then
  case ${1:-} in
    -runs=*) limit=("$1"); shift
             [ -z "${FUZZ_LONG_SECONDS:-}" ] || limit+=("-max_total_time=$FUZZ_LONG_SECONDS") ;;
    [0-9]*) limit=("-max_total_time=$1"); shift ;;
    *) limit=("-max_total_time=3600") ;;
  esac
elif [ "$mode" = smoke ]; then
  limit=("-max_total_time=${FUZZ_SMOKE_SECONDS:-30}")
else
  usage
fi
selected=("$@")
[ ${#selected[@]} -gt 0 ] || selected=("${HARNESSES[@]}")

if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ is missing (scripts/setup-deps.sh installs clang and libclang-rt-14-dev)" >&2
  exit 1
fi
[ -f "$BUILD/build.ninja" ] || cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"${FUZZ_BUILD_JOBS:-2}" >/dev/null

# stat NAME LOG: a figure of libFuzzer's final statistics, or of its last
# status line when the run stopped on a finding before printing them.
stat() {
  local value
  value=$(sed -n "s/^stat::$1: *//p" "$2" | tail -1)
  if [ -z "$value" ] && [ "$1" = number_of_executed_units ]; then
    value=$(sed -n -E 's/^#([0-9]+)\t.*/\1/p' "$2" | tail -1)
  fi
  echo "${value:-0}"
}

failed=()
printf '%-16s %12s %8s %9s %s\n' harness executions seconds exec/s findings
for h in "${selected[@]}"; do
  exe="$BUILD/bin/${h}_fuzz"
  [ -x "$exe" ] || { echo "fuzz: no harness $h" >&2; exit 2; }
  findings="$BUILD/findings/$h"
  mkdir -p "$findings"
  log=$(mktemp)
  if [ "$mode" = smoke ]; then
    corpus=$(mktemp -d)
    cp -r "tests/fuzz/corpus/$h/." "$corpus/"
    dirs=("$corpus")
    runner=()
  else
    corpus="$BUILD/corpus/$h"
    mkdir -p "$corpus"
    # New inputs go to the first folder; the seeds are only read.
    dirs=("$corpus" "tests/fuzz/corpus/$h")
    runner=(nice -n 19)
  fi
  before=$(ls "$findings" | wc -l)
  start=$(date +%s)
  rc=0
  extra=()
  # stb_image reserves a chunk's declared length before reading it and fails
  # cleanly when the data is not there: a large reservation is no finding,
  # memory really used still is.
  [ "$h" != image ] || extra=(-malloc_limit_mb=4096)
  # One process, one libFuzzer job (no -jobs/-fork): the machine is shared.
  "${runner[@]}" "$exe" "${limit[@]}" "${extra[@]}" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/" "${dirs[@]}" >"$log" 2>&1 || rc=$?
  seconds=$(( $(date +%s) - start ))
  found=$(( $(ls "$findings" | wc -l) - before ))
  [ $rc -eq 0 ] || [ $found -gt 0 ] || found=1
  execs=$(stat number_of_executed_units "$log")
  rate=$(( seconds > 0 ? execs / seconds : execs ))
  line=$(printf '%-16s %12s %8s %9s %s' "$h" "$execs" "$seconds" "$rate" "$found")
  echo "$line"
  if [ "$mode" = long ]; then
    echo "$(date -u +%FT%TZ) $line ${limit[*]}" >>"$BUILD/long-runs.txt"
  else
    rm -rf "$corpus"
  fi
  if [ $found -gt 0 ]; then
    failed+=("$h")
    cp "$log" "$findings/last-run.log"
    grep -m1 -E "ERROR|property violated|runtime error" "$log" >&2 || true
    echo "fuzz: $h: see $findings/" >&2
  fi
  rm -f "$log"
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: findings in ${failed[*]}" >&2
  exit 1
fi
