#!/usr/bin/env bash
# The start-up check of an unchanged client with the digest cache, in the same
# run against: a reference that makes the same stat calls and reads nothing
# (`find -printf` of every file's size and times over the same folder); the
# full hash (`brightfold-tool verify`) with the files in the page cache, and
# read from the disk (the bench's own files evicted from the page cache, as
# after a restart; nothing else is). Then a file changed with its
# modification time put back (`touch -r`), which the cached check must still
# find.
#
#   bench/warm_start_bench.sh [TOOL]      (default build/linux/bin/brightfold-tool)
#
# FILES (default 20000) and SIZE_MIB (default 8192) shape the client, ROUNDS
# (default 3) how often each check runs; the best time counts. WORK (default
# /tmp) is where its folder lives: on a disk, for the figure from the disk
# (a memory file system keeps everything in memory: that figure is then left
# out). The folder is removed at the end.
set -euo pipefail
export LC_ALL=C  # printf reads and writes decimal points
tool=$(realpath "${1:-build/linux/bin/brightfold-tool}")
files=${FILES:-20000}
size_mib=${SIZE_MIB:-8192}
rounds=${ROUNDS:-3}
source "$(dirname "$0")/common.sh"
work=$(mktemp -d "${WORK:-/tmp}/brightfold-bench-warm.XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 - "$work/client" "$files" "$size_mib" <<'PY'
import os, sys
root, n, total = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]) << 20
block = os.urandom(64 << 20)
size = total // n
for i in range(n):
    path = os.path.join(root, "Data%03d" % (i % 100), "file%05d.bin" % i)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    off = (i * 7919) % (len(block) - size) if size < len(block) else 0
    with open(path, "wb") as f:
        f.write(block[off:off + size])
PY
"$tool" manifest "$work/client" --version bench --generated-at bench >"$work/manifest.json" 2>/dev/null
check=("$tool" verify "$work/client" --manifest "$work/manifest.json")
cache="$work/BrightfoldVerifyCache.json"

# evict: the client's files written out and dropped from the page cache
# (posix_fadvise DONTNEED on each); prints how much of them is still cached.
evict() {
  find "$work/client" -type f -print0 | python3 -c '
import os, sys
for path in sys.stdin.buffer.read().split(b"\0"):
    if path:
        fd = os.open(path, os.O_RDONLY)
        os.fsync(fd)
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        os.close(fd)
'
  find "$work/client" -type f -print0 | xargs -0 fincore -b -n -o RES | awk '{s += $1} END {print s + 0}'
}
stat_all() { find "$work/client" -printf '%s %T@ %C@ %i\n' >/dev/null; }

processor_line
cold="" left=""
if [ "$(stat -f -c %T "$work")" != tmpfs ]; then
  left=$(evict)
  start=$(date +%s.%N)
  "${check[@]}" >/dev/null
  cold=$(echo "$(date +%s.%N) - $start" | bc -l)
fi
t_full=$(best "${check[@]}")
"${check[@]}" --cache "$cache" >/dev/null 2>&1  # learns every digest
sleep 4  # past the margin in which fresh entries are not trusted yet
cached_check() { "${check[@]}" --cache "$cache" 2>/dev/null; }
t_cached=$(best cached_check)
t_stat=$(best stat_all)
trusted=$("${check[@]}" --cache "$cache" 2>&1 >/dev/null | grep '^cache:')
peak_kib=$(/usr/bin/time -f %M "${check[@]}" --cache "$cache" 2>&1 >/dev/null | tail -1)

# The same size, other bytes, the modification time put back.
victim=$(find "$work/client" -type f | sort | sed -n 777p)
cp -p "$victim" "$work/times"
printf 'X' | dd of="$victim" bs=1 seek=100 conv=notrunc status=none
touch -r "$work/times" "$victim"
set +e
found=$("${check[@]}" --cache "$cache" 2>/dev/null)
status=$?
set -e

printf 'client: %d files, %d MiB, %s processors\n' "$files" "$size_mib" "$(nproc)"
if [[ -n "$cold" ]]; then
  printf 'full hash, from the disk           %8.3f s  (the client evicted first: %d bytes of it still cached)\n' \
    "$cold" "$left"
else
  echo "full hash, from the disk: left out ($work is in memory)"
fi
printf 'full hash, files in the page cache %8.3f s\n' "$t_full"
printf 'with the cache, nothing changed    %8.3f s  (%s)\n' "$t_cached" "$trusted"
printf 'find -printf of the same files     %8.3f s  (the same stat calls, nothing read)\n' "$t_stat"
printf 'cached check / find -printf:       %8.2f (goal <= 1.2)\n' "$(echo "$t_cached / $t_stat" | bc -l)"
[[ -n "$cold" ]] && printf 'speed ratio, from the disk:        %8.1f (goal >= 50)\n' "$(echo "$cold / $t_cached" | bc -l)"
printf 'speed ratio, page cache:           %8.1f (no goal: the bound is the stat reference above)\n' \
  "$(echo "$t_full / $t_cached" | bc -l)"
printf 'peak memory of the cached check:   %8.1f MiB (goal < 32)\n' "$(echo "$peak_kib / 1024" | bc -l)"
if [[ $status -eq 1 && "$found" == "${victim#"$work/client/"}" ]]; then
  echo "touch -r: the changed file was found ($found)"
else
  echo "touch -r: NOT FOUND (exit $status: $found)"
  exit 1
fi
