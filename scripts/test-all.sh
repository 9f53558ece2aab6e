#!/bin/bash
# Builds both targets and runs every test: Linux, Linux with the address and
# thread sanitizers, and the Windows build under Wine. Installs what it needs
# first (run as root on a fresh Debian 12 machine). Ends with one summary line.
set -uo pipefail
cd "$(dirname "$0")/.."

scripts/setup-deps.sh || { echo "summary: 0 passed, 1 failed (setup)"; exit 1; }

JOBS=$(nproc)
passed=0
failed=0
skipped=0
status=0

# gtest_counts XML: "passed failed skipped" of a GoogleTest XML report.
gtest_counts() {
  local head total failures disabled skip
  head=$(grep -m1 -o '<testsuites [^>]*' "$1")
  total=$(grep -o ' tests="[0-9]*"' <<<"$head" | grep -o '[0-9]*')
  failures=$(grep -o ' failures="[0-9]*"' <<<"$head" | grep -o '[0-9]*')
  disabled=$(grep -o ' disabled="[0-9]*"' <<<"$head" | grep -o '[0-9]*')
  skip=$(grep -c 'result="skipped"' "$1")
  echo "$((total - failures - ${disabled:-0} - skip)) $failures $skip"
}

# run_preset NAME: configure, build and test one preset; adds CTest's counts.
run_preset() {
  local preset=$1 log
  echo "=== $preset: configure and build"
  if ! cmake --preset "$preset" >/dev/null || ! cmake --build --preset "$preset" -j "$JOBS"; then
    echo "=== $preset: BUILD FAILED"
    failed=$((failed + 1))
    status=1
    return
  fi
  echo "=== $preset: test"
  log=$(mktemp)
  local xml="build/$preset/tests/windows-tests.xml"
  rm -f "$xml"
  ctest --preset "$preset" -j "$JOBS" 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  # "100% tests passed, 0 tests failed out of 57"
  local line total bad
  line=$(grep -E "tests passed, [0-9]+ tests failed out of [0-9]+" "$log" | tail -1)
  if [ -n "$line" ]; then
    total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
    bad=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$line")
    if [ -f "$xml" ]; then
      # The Windows suite is one CTest entry: count the cases it ran instead.
      local gp gf gs
      read -r gp gf gs <<<"$(gtest_counts "$xml")"
      total=$((total - 1))
      if ! grep -qE 'windows_tests \.+ +Passed' "$log"; then
        bad=$((bad - 1))
        [ "$gf" -gt 0 ] || gf=1
      fi
      echo "=== $preset: $gp passed, $gf failed, $gs skipped of the cases run under Wine"
      total=$((total + gp + gf))
      bad=$((bad + gf))
      skipped=$((skipped + gs))
    fi
    passed=$((passed + total - bad))
    failed=$((failed + bad))
  else
    failed=$((failed + 1))
  fi
  [ "$rc" -eq 0 ] || status=1
  rm -f "$log"
}

# Windows tests run in their own throw-away Wine prefix.
export BRIGHTFOLD_WINEPREFIX="${BRIGHTFOLD_WINEPREFIX:-$(mktemp -d /tmp/brightfold-wine.XXXXXX)}"

# run_e2e: the real programs under a private Xvfb (tests/e2e/e2e.sh starts
# one), on both platforms; each scenario counts as one test.
run_e2e() {
  local log platform p f started=$SECONDS
  echo "=== end-to-end: the launcher window under Xvfb"
  for platform in linux windows; do
    log=$(mktemp)
    env -u DISPLAY timeout 1200 tests/e2e/e2e.sh "$platform" 2>&1 | tee "$log"
    [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
    p=$(grep -c '^PASS ' "$log")
    f=$(grep -c '^FAIL ' "$log")
    grep -q "^e2e $platform: " "$log" || f=$((f + 1))
    passed=$((passed + p))
    failed=$((failed + f))
    rm -f "$log"
  done
  echo "=== end-to-end: $((SECONDS - started)) s"
}

# run_fuzz_smoke: every fuzzing harness for a bounded time over its seeds
# (the "fuzz" preset, clang); each harness counts as one test.
run_fuzz_smoke() {
  local log started=$SECONDS
  echo "=== fuzzing smoke"
  log=$(mktemp)
  FUZZ_SMOKE_SECONDS=${FUZZ_SMOKE_SECONDS:-15} scripts/fuzz.sh smoke 2>&1 | tee "$log"
  if [ "${PIPESTATUS[0]}" -ne 0 ]; then
    status=1
    failed=$((failed + 1))
  fi
  passed=$((passed + $(grep -cE '^[a-z_]+ +[0-9]+ +[0-9]+ +[0-9]+ 0$' "$log")))
  rm -f "$log"
  echo "=== fuzzing smoke: $((SECONDS - started)) s"
}

run_preset linux
run_preset linux-asan
run_preset linux-tsan
run_preset windows
run_e2e
run_fuzz_smoke

echo "summary: $passed passed, $failed failed, $skipped skipped"
exit $status
