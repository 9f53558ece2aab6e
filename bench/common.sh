# Shared by the benchmark scripts: a generated game client and timing.

# make_client DIR SIZE_MIB: a few hundred files of mixed sizes (a handful of
# large archives, some medium files and many small ones, as a game client
# has), SIZE_MIB in all.
make_client() {
  python3 - "$1" "$2" <<'PY'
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
}

# one_file PATH SIZE_MIB: one file of random 64 MiB blocks, SIZE_MIB in all.
one_file() {
  python3 -c "
import os, sys
block = os.urandom(64 << 20)
with open(sys.argv[1], 'wb') as f:
    for _ in range(int(sys.argv[2]) // 64):
        f.write(block)
" "$1" "$2"
}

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

# write_nginx_conf DIR LINE...: DIR/nginx.conf keeping nginx's pid, logs and
# temporary files in DIR (its workers run as root when root starts it), with
# each LINE inside the http block.
write_nginx_conf() {
  local dir=$1 user=""
  shift
  [ "$(id -u)" = 0 ] && user="user root;"
  cat >"$dir/nginx.conf" <<CONF
$user
worker_processes 1;
pid $dir/nginx.pid;
error_log $dir/error.log;
events { worker_connections 256; }
http {
  client_body_temp_path $dir;
  proxy_temp_path $dir;
  fastcgi_temp_path $dir;
  uwsgi_temp_path $dir;
  scgi_temp_path $dir;
$(printf '  %s\n' "$@")
}
CONF
}

# sha_instructions: "present" or "absent": whether OpenSSL hashes SHA-256 with
# the processor's SHA instructions (the sha_ni flag; an OPENSSL_ia32cap that
# masks them, ":~0x20000000", counts as absent, as on a processor without).
sha_instructions() {
  if ! grep -qw sha_ni /proc/cpuinfo; then echo absent; return; fi
  case "${OPENSSL_ia32cap:-}" in
    *:~0x*)
      local mask=${OPENSSL_ia32cap##*:~}
      if (( (mask & 0x20000000) != 0 )); then echo "absent (masked by OPENSSL_ia32cap)"; return; fi
      ;;
  esac
  echo present
}

# processor_line [CPUS]: the processor, the processors the measured commands
# may use (CPUS as taskset takes them, else this shell's affinity) of those
# the machine has, and its SHA instructions.
processor_line() {
  local model cpus=${1:-} count
  model=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
  if [ -n "$cpus" ]; then
    count=$(taskset -c "$cpus" nproc)
  else
    cpus=$(taskset -cp $$ 2>/dev/null | sed 's/.*: //')
    count=$(nproc)
  fi
  printf 'processor: %s; %s of %s processors used (%s); SHA instructions: %s\n' \
    "${model:-unknown}" "$count" "$(nproc --all)" "$cpus" "$(sha_instructions)"
}

# median: the median of the numbers on standard input, one a line.
median() { sort -n | awk '{a[NR]=$1} END {if (NR) print a[int((NR+1)/2)]}'; }

# ratio A B [DIGITS]: A / B.
ratio() { LC_ALL=C printf "%.${3:-2}f" "$(echo "$1 / $2" | bc -l)"; }
