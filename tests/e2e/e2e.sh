#!/bin/bash
# End-to-end runs of the real launcher window, as a player and an operator
# meet it: the stand-in CMS on a copy of the demo realm, real files, real
# clicks at the window's pixels (xdotool) and screenshots (ImageMagick)
# under Xvfb. Each scenario has its own folder, server and launcher.
#
#   tests/e2e/e2e.sh linux|windows [SCENARIO...]
#
# Runs on DISPLAY when it is set, else on a private Xvfb of its own.
# Needs the linux build (the CMS and, for linux, the launcher) and, for
# windows, the windows build run under Wine. Screenshots of the passing
# scenarios are kept in build/e2e/PLATFORM/, everything of a failing one in
# build/e2e/PLATFORM/failed-SCENARIO/. Ends with "e2e PLATFORM: N passed,
# M failed".
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
PLATFORM=${1:?linux or windows}
shift
OUT=$ROOT/build/e2e/$PLATFORM
mkdir -p "$OUT"
source "$ROOT/tests/e2e/lib.sh"
# The scenarios set faults and read counters through the CMS's
# administration endpoints.
CMS_ADMIN=1

# keep NAME: the last screenshot of that name goes to OUT.
keep() { cp "$W/$1.png" "$OUT/$1.png"; }

scenario_startup_patches_empty_client() {
  ready_launcher || return 1
  pixel_is ready 942 729 "$GREEN" || die "the dot turned"
  keep ready
  for f in Data/Textures.pak Data/Sound.pak Readme.txt; do
    cmp -s "$SITE/client/$f" "$GAME/$f" || die "$f was not patched"
  done
  log_has "PATCH needed=" || die "no PATCH needed line"
  # The launcher took the manifest as a signed document and recorded its
  # sequence under the key it holds.
  grep -qF "\"$PUBLIC_KEY\"" "$GAME/BrightfoldSignedState.json" 2>/dev/null ||
    die "the signed manifest's sequence was not recorded"
  # The header's counts are the demo realm's: the same pixels as the tool's
  # preview of the same payload, drawn by the same canvas.
  "${TOOL[@]}" preview --api "$API" --out "$W/preview.png" --gate ready >"$W/preview.log" 2>&1 ||
    die "preview failed"
  convert "$W/ready.png" -crop 430x76+942+151 +repage "$W/header.png"
  convert "$W/preview.png" -crop 430x76+942+151 +repage "$W/header-preview.png"
  local diff
  diff=$(compare -metric AE -fuzz 3% "$W/header.png" "$W/header-preview.png" null: 2>&1)
  [ "$diff" = 0 ] || die "the header differs from the preview in $diff pixels"
}

# In a game folder with Spanish letters in its path (under Wine with the
# Spanish code page): patched, then JUGAR.
scenario_play_starts_the_game() {
  spanish_game_folder
  ready_launcher patched || return 1
  click_region play
  wait_for 20 test -s "$GAME/game-started.json" || die "the game did not start"
  python3 - "$GAME/game-started.json" "$(basename "$GAME")" <<'PY' || die "wrong start: $(cat "$GAME/game-started.json")"
import json, os, sys
d = json.load(open(sys.argv[1], encoding="utf-8"))
assert d["args"] == ["record", "game-started.json", "-realm", "Valdoria", "two words"], d["args"]
assert os.path.basename(d["cwd"].replace("\\", "/").rstrip("/")) == sys.argv[2], d["cwd"]
PY
}

# A laptop's screen smaller than the window (1280x720 unless E2E_SCREEN
# says another size): the window is scaled down to fit and lies wholly on the
# screen, and JUGAR, clicked where the scaled window shows it, starts the
# game. E2E_DPI (Windows: the prefix's LogPixels, 96 unless set) and
# E2E_GDK_SCALE (Linux) raise the screen's density.
scenario_small_screen_plays() {
  local size=${E2E_SCREEN:-1280x720} sw sh
  own_screen "$size" || return 1
  if [ "$PLATFORM" = windows ]; then
    "$ROOT/scripts/wine-run.sh" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD \
      /d "${E2E_DPI:-96}" /f >/dev/null 2>&1 || die "cannot set the DPI"
  elif [ -n "${E2E_GDK_SCALE:-}" ]; then
    export GDK_SCALE=$E2E_GDK_SCALE
  fi
  ready_launcher patched || return 1
  eval "$(xdotool getwindowgeometry --shell "$WIN")"
  read -r sw sh < <(xdotool getdisplaygeometry)
  echo "    screen ${sw}x${sh}: window ${WIDTH}x${HEIGHT} at $X,$Y"
  [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le "$sw" ] &&
    [ $((Y + HEIGHT)) -le "$sh" ] ||
    die "the window ${WIDTH}x${HEIGHT} at $X,$Y does not lie on the ${sw}x${sh} screen"
  [ $((WIDTH * 900)) = $((HEIGHT * 1440)) ] ||
    die "the window ${WIDTH}x${HEIGHT} is not the frame's shape"
  import -window root "$W/small-screen.png" 2>/dev/null && keep small-screen
  click_region play
  wait_for 20 test -s "$GAME/game-started.json" || die "the game did not start"
}

scenario_maintenance_reaches_the_window() {
  ready_launcher patched || return 1
  edit_json "$SITE/access.json" 'd["access"]["maintenance"] = True'
  edit_json "$SITE/payload.json" 'd["access"]["maintenance"] = True'
  local t0=$SECONDS
  wait_for 20 pixel_is maintenance 942 729 "$ORANGE" || die "the label did not turn orange"
  echo "    maintenance shown after $((SECONDS - t0)) s"
  [ $((SECONDS - t0)) -le 12 ] || die "maintenance took $((SECONDS - t0)) s to show"
  keep maintenance
  click_region play
  wait_box MANTENIMIENTO 10 || die "no maintenance box"
  sleep 0.5
  shot_screen maintenance-box >/dev/null && keep maintenance-box
  close_box
  [ ! -e "$GAME/game-started.json" ] || die "the game started under maintenance"
}

scenario_settings_overlay_writes_the_files() {
  ready_launcher patched || return 1
  click_region gear
  sleep 0.5
  click_region window
  click_region resolution     # opens the list
  sleep 0.3
  click_region resolution-item-4  # 1280 x 720
  sleep 0.3
  shot settings >/dev/null && keep settings
  click_region apply
  wait_box Brightfold 10 || die "no confirmation box"
  close_box
  printf 'DevModeIndex:5\r\nWindowMode:1\r\nID:\r\nLanguage:0\r\n' >"$W/expected.if"
  cmp "$W/expected.if" "$GAME/LauncherOption.if" || die "LauncherOption.if: $(od -c "$GAME/LauncherOption.if" | head -5)"
  python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); assert d == {"use_recommended": False}, d' \
    "$GAME/BrightfoldDisplay.json" || die "BrightfoldDisplay.json: $(cat "$GAME/BrightfoldDisplay.json")"
}

scenario_refresh_downloads_the_changed_file() {
  ready_launcher patched || return 1
  printf '\nNotas del parche 2026.12.2: nuevas misiones.\n' >>"$SITE/client/Readme.txt"
  cms_admin POST "/admin/faults?path=/patch/files/Readme.txt" "delay=4000,times=1" >/dev/null
  cms_admin POST /admin/counters/reset >/dev/null
  click_region refresh
  wait_for 10 log_has "PATCH download Readme.txt" || die "no download of Readme.txt"
  sleep 1
  shot patching >/dev/null && keep patching
  wait_box Actualizador 30 || die "the run's box did not come"
  close_box
  cmp -s "$SITE/client/Readme.txt" "$GAME/Readme.txt" || die "Readme.txt not updated"
  local files
  files=$(cms_admin GET /admin/counters | python3 -c '
import json, sys
print(" ".join(sorted(p for p in json.load(sys.stdin) if p.startswith("/patch/files/"))))')
  [ "$files" = /patch/files/Readme.txt ] || die "files requested: $files"
  [ "$(pixel "$W/patching.png" 942 729)" != "$GREEN" ] || die "no run shown in the screenshot"
}

# The operator publishes a patch while the window is open: the next payload
# refresh announces it, the launcher patches without a box, and JUGAR waits
# for that run, then starts the new client.
scenario_open_window_takes_a_new_patch() {
  edit_json "$SITE/payload.json" 'd["ui"]["refresh_seconds"] = 15'
  ready_launcher patched || return 1
  printf '\nNotas del parche 2026.12.2: nuevas misiones.\n' >>"$SITE/client/Readme.txt"
  edit_json "$SITE/site.json" 'd["patch_version"] = "2026.12.2"'
  cms_admin POST "/admin/faults?path=/patch/files/Readme.txt" "delay=5000,times=1" >/dev/null
  wait_for 30 log_has "PATCH new version announced version=2026.12.2" ||
    die "no announcement: $(tail -3 "$GAME/BrightfoldLauncher_ui.log")"
  sleep 0.5
  click_region play
  wait_box Brightfold 10 || die "JUGAR did not wait for the run"
  close_box
  [ ! -e "$GAME/game-started.json" ] || die "the game started on the old client"
  wait_for 30 log_has "PATCH OK version=2026.12.2" ||
    die "the run did not end well: $(tail -3 "$GAME/BrightfoldLauncher_ui.log")"
  wait_for 15 pixel_is - 942 729 "$GREEN" || die "the status dot is not green"
  click_region play
  wait_for 20 test -s "$GAME/game-started.json" || die "the game did not start"
  cmp -s "$SITE/client/Readme.txt" "$GAME/Readme.txt" || die "the game started before Readme.txt was patched"
}

scenario_self_update_hands_over_to_the_next_launcher() {
  mkdir -p "$SITE/launcher"
  cp "$NEXT_LAUNCHER_SRC" "$SITE/launcher/$LAUNCHER_NAME"
  edit_json "$SITE/site.json" 'd["launcher_version"] = "1.4.0"'
  edit_json "$SITE/payload.json" 'd["launcher_update"]["enabled"] = True'
  start_cms || return 1
  prepare_game
  start_launcher || return 1
  wait_for 60 log_has "SELFUPDATE helper success" || die "no hand-over: $(tail -5 "$GAME/BrightfoldLauncher_ui.log")"
  wait_for 60 log_has "PATCH start launcher=1.4.0" || die "the new launcher did not run"
  find_window 30 || die "the new launcher shows no window"
  wait_for 60 log_has "PATCH OK" || die "the new launcher's run did not end well"
  wait_for 15 pixel_is updated 942 729 "$GREEN" || die "the status dot is not green"
  cmp -s "$NEXT_LAUNCHER_SRC" "$GAME/$LAUNCHER_NAME" || die "the launcher was not replaced"
  for line in "SELFUPDATE manifest version=1.4.0" "SELFUPDATE helper started; exiting" \
    "SELFUPDATE helper begin" "SELFUPDATE current launcher is up to date"; do
    log_has "$line" || die "missing log line: $line"
  done
}

scenario_client_files_from_nginx() {
  local nport conf
  new_nginx || return 1
  start_cms || return 1
  edit_json "$SITE/payload.json" "d['patcher']['files_base_url'] = 'http://127.0.0.1:$NGINX_PORT/client/'"
  prepare_game
  start_launcher || return 1
  wait_for 90 log_has "PATCH OK" || die "the run did not end well: $(tail -3 "$GAME/BrightfoldLauncher_ui.log")"
  cmp -s "$SITE/client/Data/Textures.pak" "$GAME/Data/Textures.pak" || die "Textures.pak not patched"
  grep -q 'GET /client/Data/Textures.pak[?][^ ]* HTTP/1.1" 200' "$W/nginx-access.log" ||
    die "nginx did not serve the file: $(cat "$W/nginx-access.log")"
  cms_admin GET /admin/counters | grep -q '/patch/files/' && die "the CMS served client files"
  return 0
}

# The operator publishes a static tree with block indexes, served by nginx,
# then changes 64 KiB inside the 4 MiB Textures.pak and publishes again:
# ACTUALIZAR fetches only that part, in range requests nginx answers with 206.
scenario_block_delta_from_nginx() {
  local published=$SITE/published bytes
  new_nginx || return 1
  start_cms || return 1
  "${TOOL[@]}" publish "$SITE/client" "$published" --version 2026.12.1 --key "$SITE/signing.key" \
    --block-index --block-index-min 1M >"$W/publish.log" 2>&1 || die "publish failed: $(cat "$W/publish.log")"
  edit_json "$SITE/payload.json" "d['patcher']['manifest_url'] = 'http://127.0.0.1:$NGINX_PORT/published/manifest.json'
d['patcher']['files_base_url'] = 'http://127.0.0.1:$NGINX_PORT/published/files/'"
  prepare_game
  start_launcher || return 1
  wait_for 90 log_has "PATCH OK" || die "the first run did not end well: $(tail -3 "$GAME/BrightfoldLauncher_ui.log")"
  python3 - "$SITE/client/Data/Textures.pak" <<'PY'
import os, sys
with open(sys.argv[1], "r+b") as f:
    f.seek(2 << 20)
    f.write(os.urandom(65536))
PY
  "${TOOL[@]}" publish "$SITE/client" "$published" --version 2026.12.2 --key "$SITE/signing.key" \
    --block-index --block-index-min 1M >"$W/publish.log" 2>&1 && die "publish replaced another tree unasked"
  "${TOOL[@]}" publish "$SITE/client" "$published" --version 2026.12.2 --key "$SITE/signing.key" \
    --block-index --block-index-min 1M --replace >"$W/publish.log" 2>&1 || die "publish failed: $(cat "$W/publish.log")"
  : >"$W/nginx-access.log"
  click_region refresh
  wait_box Actualizador 60 || die "the run's box did not come: $(tail -3 "$GAME/BrightfoldLauncher_ui.log")"
  close_box
  cmp -s "$SITE/client/Data/Textures.pak" "$GAME/Data/Textures.pak" || die "Textures.pak not updated"
  log_has "PATCH delta Data/Textures.pak reused=" || die "no delta: $(grep PATCH "$GAME/BrightfoldLauncher_ui.log" | tail -5)"
  grep -q 'GET /published/files/Data/Textures.pak.brightfold.idx[?]' "$W/nginx-access.log" ||
    die "the index was not fetched: $(cat "$W/nginx-access.log")"
  grep -qE '"GET /published/files/Data/Textures.pak[?][^ ]* HTTP/1.1" 200 ' "$W/nginx-access.log" &&
    die "the whole file was fetched: $(cat "$W/nginx-access.log")"
  bytes=$(grep -E '"GET /published/files/Data/Textures.pak[?][^ ]* HTTP/1.1" 206 ' "$W/nginx-access.log" |
    awk '{ s += $10 } END { print s + 0 }')
  echo "    ranges of Textures.pak: $bytes bytes of 4194304"
  [ "$bytes" -gt 0 ] && [ "$bytes" -le 131072 ] || die "ranges carried $bytes bytes: $(cat "$W/nginx-access.log")"
}

# nginx on a free loopback port serving the site folder; sets NGINX_PORT.
new_nginx() {
  NGINX_PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  local user=""
  [ "$(id -u)" = 0 ] && user="user root;"
  mkdir -p "$W/nginx"
  cat >"$W/nginx/nginx.conf" <<EOF
$user
worker_processes 1;
pid $W/nginx/nginx.pid;
error_log $W/nginx-error.log;
events { worker_connections 64; }
http {
  access_log $W/nginx-access.log;
  client_body_temp_path $W/nginx;
  proxy_temp_path $W/nginx;
  fastcgi_temp_path $W/nginx;
  uwsgi_temp_path $W/nginx;
  scgi_temp_path $W/nginx;
  types { application/octet-stream pak; }
  server {
    listen 127.0.0.1:$NGINX_PORT;
    root $SITE;
  }
}
EOF
  /usr/sbin/nginx -c "$W/nginx/nginx.conf" -p "$W/nginx" -g 'daemon off;' 2>"$W/nginx-start.log" &
  PIDS+=($!)
  wait_for 10 curl -fsS -o /dev/null "http://127.0.0.1:$NGINX_PORT/client/Readme.txt" ||
    die "nginx did not start: $(cat "$W/nginx-start.log" "$W/nginx-error.log" 2>/dev/null)"
}

# guide_nginx FILE: the nginx example of docs/operators.md whose first line
# is "# /etc/nginx/conf.d/FILE", as the guide writes it.
guide_nginx() {
  awk -v name="# /etc/nginx/conf.d/$1" '
    /^```nginx$/ { inside = 1; first = 1; next }
    inside && /^```$/ { inside = 0; keep = 0; next }
    inside && first { first = 0; keep = ($0 == name) }
    inside && keep { print }' "$ROOT/docs/operators.md"
}

# guide_nginx_names: the FILE of every nginx example of the guide, in order
# (an example without its file line shows as "(unnamed)").
guide_nginx_names() {
  awk '
    /^```nginx$/ { inside = 1; first = 1; next }
    inside && /^```$/ { inside = 0; next }
    inside && first {
      first = 0
      if ($0 ~ /^# \/etc\/nginx\/conf.d\//) { sub(/^# \/etc\/nginx\/conf.d\//, ""); print }
      else print "(unnamed)"
    }' "$ROOT/docs/operators.md"
}

# replace FILE OLD NEW: every OLD in FILE becomes NEW; dies when the file has
# no OLD, so that a guide that changed is noticed rather than half adapted.
replace() {
  grep -qF -- "$2" "$1" || die "$(basename "$1") no longer has: $2"
  python3 -c 'import sys; p, o, n = sys.argv[1:]; t = open(p).read(); open(p, "w").write(t.replace(o, n))' \
    "$1" "$2" "$3"
}

# tls_identity: a certificate for realm.example and its key in W/tls, which
# the host presents and the caching proxy trusts.
tls_identity() {
  mkdir -p "$W/tls"
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 \
    -subj /CN=realm.example -addext subjectAltName=DNS:realm.example \
    -keyout "$W/tls/key.pem" -out "$W/tls/cert.pem" >"$W/openssl.log" 2>&1 ||
    die "no certificate: $(cat "$W/openssl.log")"
}

# guide_nginx_here FILE OUT: the guide's example with its folders in W and
# the test certificate in place of the operator's files, otherwise as written.
guide_nginx_here() {
  guide_nginx "$1" >"$2"
  [ -s "$2" ] || die "the guide has no nginx example for $1"
  python3 - "$2" "$W" <<'PY'
import re, sys
path, w = sys.argv[1], sys.argv[2]
text = open(path).read()
text = re.sub(r"^(\s*ssl_certificate_key) \S+;", r"\1 " + w + "/tls/key.pem;", text, flags=re.M)
text = re.sub(r"^(\s*(ssl_certificate|proxy_ssl_trusted_certificate)) \S+;", r"\1 " + w + "/tls/cert.pem;",
              text, flags=re.M)
text = text.replace("/srv/www", w + "/www").replace("/var/cache/nginx", w + "/nginx-cache")
open(path, "w").write(text)
PY
}

# nginx_wrapper CONF INCLUDES...: an nginx.conf of W's own (pid, logs, temporary
# folders) whose http block includes each file, then EXTRA_HTTP.
nginx_wrapper() {
  local conf=$1 user="" f
  shift
  [ "$(id -u)" = 0 ] && user="user root;"
  {
    echo "$user"
    echo "worker_processes 1;"
    echo "pid $W/nginx/nginx.pid;"
    echo "error_log $W/nginx-error.log;"
    echo "events { worker_connections 64; }"
    echo "http {"
    echo "  log_format cache '\$server_port \"\$request\" \$body_bytes_sent \$status \$upstream_cache_status';"
    echo "  access_log $W/nginx-access.log cache;"
    for f in client_body proxy fastcgi uwsgi scgi; do echo "  ${f}_temp_path $W/nginx;"; done
    for f in "$@"; do echo "  include $f;"; done
    echo "${EXTRA_HTTP:-}"
    echo "}"
  } >"$conf"
}

# free_port: a loopback port nobody listens on at the moment of asking.
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# free_ports N: N such ports, all different (each held until all are found:
# one at a time, the system may hand out a port it just gave, and nginx then
# serves two of the servers on one port).
free_ports() {
  python3 -c 'import socket, sys
held = [socket.socket() for _ in range(int(sys.argv[1]))]
for s in held: s.bind(("127.0.0.1", 0))
print(" ".join(str(s.getsockname()[1]) for s in held))' "$1"
}

# publish_version V: the client of the site published with the site's key
# as the version folder /patch/V/ of the static host.
publish_version() {
  "${TOOL[@]}" publish "$SITE/client" "$W/www/patch/$1" --version "$1" --key "$SITE/signing.key" \
    >"$W/publish.log" 2>&1 || die "publish $1 failed: $(cat "$W/publish.log")"
}

# announce_version V: the payload names the version folder of V, replaced
# in one step as the guide says.
announce_version() {
  edit_json "$W/www/api/payload.json" "d['patcher'].update(version='$1',
  manifest_url='/patch/$1/manifest.json', files_base_url='/patch/$1/files/')"
}

# new_realm_behind_caches: the demo realm as the guide's static host
# (realm.conf, on ORIGIN_PORT, with TLS) holding version 2026.12.1, the
# guide's caching proxy in front of it (realm-cache.conf, on CACHE_PORT),
# and beside it a cache as CDNs come by default (on EVERYTHING_PORT):
# everything kept five minutes, whatever the host says; and the same folder
# from a host that answers one range per request (max_ranges 1, as object
# stores answer, on SINGLE_PORT). Plain http in front, for the launcher of
# either platform.
new_realm_behind_caches() {
  read -r ORIGIN_PORT CACHE_PORT EVERYTHING_PORT SINGLE_PORT < <(free_ports 4)
  # The cache folder's parent, as the guide makes it.
  mkdir -p "$W/nginx" "$W/nginx-cache" "$W/nginx-everything" "$W/www/api"
  tls_identity || return 1
  cp "$SITE/access.json" "$W/www/api/access.json"
  cp "$SITE/payload.json" "$W/www/api/payload.json"
  edit_json "$W/www/api/payload.json" 'd["ui"]["refresh_seconds"] = 15'
  publish_version 2026.12.1 || return 1
  announce_version 2026.12.1

  guide_nginx_here realm.conf "$W/nginx/realm.conf" || return 1
  replace "$W/nginx/realm.conf" "listen 443 ssl;" "listen 127.0.0.1:$ORIGIN_PORT ssl;" || return 1
  guide_nginx_here realm-cache.conf "$W/nginx/realm-cache.conf" || return 1
  replace "$W/nginx/realm-cache.conf" "listen 443 ssl;" "listen 127.0.0.1:$CACHE_PORT;" || return 1
  sed -i -E '/^\s*ssl_certificate(_key)? /d' "$W/nginx/realm-cache.conf"
  replace "$W/nginx/realm-cache.conf" "server 192.0.2.10:443;" "server 127.0.0.1:$ORIGIN_PORT;" ||
    return 1
  EXTRA_HTTP="
  proxy_cache_path $W/nginx-everything keys_zone=everything:1m;
  server {
    listen 127.0.0.1:$EVERYTHING_PORT;
    location / {
      proxy_pass https://127.0.0.1:$ORIGIN_PORT;
      proxy_cache everything;
      proxy_cache_valid any 5m;
      proxy_ignore_headers Cache-Control Expires;
      add_header X-Cache-Status \$upstream_cache_status always;
    }
  }
  server {
    listen 127.0.0.1:$SINGLE_PORT;
    root $W/www;
    max_ranges 1;
  }" nginx_wrapper "$W/nginx/nginx.conf" "$W/nginx/realm.conf" "$W/nginx/realm-cache.conf"
  /usr/sbin/nginx -c "$W/nginx/nginx.conf" -p "$W/nginx" -g 'daemon off;' 2>"$W/nginx-start.log" &
  PIDS+=($!)
  wait_for 10 curl -fsS -o /dev/null "http://127.0.0.1:$CACHE_PORT/api/v1/launcher" ||
    die "nginx did not start: $(cat "$W/nginx-start.log" "$W/nginx-error.log" 2>/dev/null)"
  API=http://127.0.0.1:$CACHE_PORT/api/v1/launcher
}

# Every nginx example of the guide passes nginx -t as written, with a
# certificate in place of the operator's files.
scenario_guide_nginx_examples_pass_nginx_t() {
  local name n=0
  mkdir -p "$W/nginx" "$W/nginx-cache"
  tls_identity || return 1
  while read -r name; do
    [ "$name" != "(unnamed)" ] || die "an nginx example of the guide does not name its file"
    guide_nginx_here "$name" "$W/nginx/$name" || return 1
    nginx_wrapper "$W/nginx/nginx.conf" "$W/nginx/$name"
    /usr/sbin/nginx -t -c "$W/nginx/nginx.conf" -p "$W/nginx" >"$W/nginx-t.log" 2>&1 ||
      die "nginx -t refuses the guide's $name: $(grep -v 'test failed' "$W/nginx-t.log")"
    n=$((n + 1))
  done < <(guide_nginx_names)
  [ "$n" -ge 3 ] || die "only $n nginx examples found in the guide"
}

# The guide's static host behind the guide's caching proxy, with an open
# launcher: maintenance switched on at the host shows at the launcher's next
# access fetch, and a new version folder announced in the payload is
# patched at its next payload refresh (every 15 s here). Nothing of either
# document comes from the cache.
scenario_rollout_behind_the_guides_cache() {
  local t0
  new_realm_behind_caches || return 1
  prepare_game
  start_launcher || return 1
  wait_for 90 log_has "PATCH OK version=2026.12.1" ||
    die "the startup run did not end well: $(tail -3 "$GAME/BrightfoldLauncher_ui.log")"
  wait_for 15 pixel_is - 942 729 "$GREEN" || die "the status dot is not green"

  edit_json "$W/www/api/access.json" 'd["access"]["maintenance"] = True'
  t0=$SECONDS
  wait_for 20 pixel_is - 942 729 "$ORANGE" || die "maintenance did not show"
  echo "    maintenance shown after $((SECONDS - t0)) s"
  [ $((SECONDS - t0)) -le 12 ] || die "maintenance took $((SECONDS - t0)) s to show"
  edit_json "$W/www/api/access.json" 'd["access"]["maintenance"] = False'
  wait_for 20 pixel_is - 942 729 "$GREEN" || die "the end of maintenance did not show"

  printf '\nNotas del parche 2026.12.2: nuevas misiones.\n' >>"$SITE/client/Readme.txt"
  publish_version 2026.12.2 || return 1
  announce_version 2026.12.2
  t0=$SECONDS
  wait_for 45 log_has "PATCH OK version=2026.12.2" ||
    die "the new patch did not arrive: $(tail -3 "$GAME/BrightfoldLauncher_ui.log")"
  echo "    new patch installed after $((SECONDS - t0)) s"
  # One refresh (15 s) and the run, with room for a loaded machine.
  [ $((SECONDS - t0)) -le 30 ] || die "the new patch took $((SECONDS - t0)) s"
  log_has "PATCH new version announced version=2026.12.2" || die "no announcement in the log"
  cmp -s "$SITE/client/Readme.txt" "$GAME/Readme.txt" || die "Readme.txt not patched"
  grep -E "^$CACHE_PORT \"GET /api/v1/launcher(/access)? " "$W/nginx-access.log" |
    grep -vE ' 200 -$' && die "a launcher document came from the cache"
  return 0
}

# cms check through the guide's caching proxy reads the host's documents
# and warns of nothing; the version folders are kept and answer ranges as
# the host does. Through a cache that keeps everything it reads old copies,
# and warns of both documents with what to change.
scenario_cms_check_behind_a_cache() {
  local config=$W/cms.json round status document
  new_realm_behind_caches || return 1
  check_through() {
    printf '{"api_url": "http://127.0.0.1:%s/api/v1/launcher", "update_public_key": "%s"}\n' \
      "$1" "$PUBLIC_KEY" >"$config"
    "${TOOL[@]}" cms check --config "$config" --exe "$W/none.exe" --deep >"$W/check.out" 2>"$W/check.err"
  }
  for round in 1 2; do
    check_through "$CACHE_PORT" || die "cms check failed: $(cat "$W/check.err")"
    grep -q "warning" "$W/check.err" && die "cms check warned: $(cat "$W/check.err")"
  done
  grep -qF 'patch manifest: version "2026.12.1"' "$W/check.out" || die "no manifest: $(cat "$W/check.out")"
  edit_json "$W/www/api/access.json" 'd["access"]["maintenance"] = True'
  check_through "$CACHE_PORT" || die "cms check failed: $(cat "$W/check.err")"
  grep -qF 'status label: "MANTENIMIENTO"' "$W/check.out" || die "maintenance not seen: $(cat "$W/check.out")"

  # Ranges of a version folder's file, the second from the cache's copy.
  local file=$W/www/patch/2026.12.1/files/Readme.txt
  local address="http://127.0.0.1:$CACHE_PORT/patch/2026.12.1/files/Readme.txt?mv=1"
  for status in MISS HIT; do
    curl -s -D "$W/head.txt" -o "$W/part.bin" -H 'Range: bytes=4-11' "$address"
    grep -qi "^x-cache-status: $status" "$W/head.txt" || die "not $status: $(cat "$W/head.txt")"
    grep -q "^HTTP/1.1 206" "$W/head.txt" || die "no 206: $(cat "$W/head.txt")"
    cmp -s "$W/part.bin" <(tail -c +5 "$file" | head -c 8) || die "the range's bytes differ"
  done
  curl -s -D "$W/head.txt" -o "$W/whole.bin" -H 'Range: bytes=4-11' -H 'If-Range: "another"' "$address"
  grep -q "^HTTP/1.1 200" "$W/head.txt" && cmp -s "$W/whole.bin" "$file" ||
    die "If-Range naming another version did not give the whole file: $(cat "$W/head.txt")"

  # A cache that keeps everything: the first check fills it, the next reads
  # its copies, maintenance and all.
  check_through "$EVERYTHING_PORT" || die "cms check failed: $(cat "$W/check.err")"
  edit_json "$W/www/api/access.json" 'd["access"]["maintenance"] = False'
  check_through "$EVERYTHING_PORT" || die "cms check failed: $(cat "$W/check.err")"
  grep -qF 'status label: "MANTENIMIENTO"' "$W/check.out" || die "no stale copy: $(cat "$W/check.out")"
  for document in "payload" "access document"; do
    grep -qF "warning: the $document came with signs of a shared cache in the way (X-Cache-Status: HIT)" \
      "$W/check.err" || die "no warning for the $document: $(cat "$W/check.err")"
  done
  grep -qF "pass http://127.0.0.1:$EVERYTHING_PORT/api/v1/launcher/access through uncached" "$W/check.err" ||
    die "the warning does not say what to change: $(cat "$W/check.err")"
}

# A delta from hosts that answer a request for several ranges with the
# whole file: nginx with max_ranges 1, and the guide's caching proxy on a
# miss (a version folder nobody asked for yet). sync asks one range per
# request and moves the changed blocks, not the file: what the host's log
# shows it sent for the file stays far below its size.
scenario_delta_from_single_range_hosts() {
  local port client bytes out
  mkdir -p "$SITE/client/Data"
  head -c 4194304 /dev/urandom >"$SITE/client/Data/Textures.pak"
  new_realm_behind_caches || return 1
  cp -r "$SITE/client" "$W/client-2026.12.1"
  python3 - "$SITE/client/Data/Textures.pak" <<'PY'
import os, sys
with open(sys.argv[1], "r+b") as f:
    for at in (300000, 3000000):
        f.seek(at)
        f.write(os.urandom(4096))
PY
  "${TOOL[@]}" publish "$SITE/client" "$W/www/patch/2026.12.2" --version 2026.12.2 \
    --key "$SITE/signing.key" --block-index --block-index-min 1M >"$W/publish.log" 2>&1 ||
    die "publish failed: $(cat "$W/publish.log")"
  for port in "$SINGLE_PORT" "$CACHE_PORT"; do
    client=$W/client-$port
    cp -r "$W/client-2026.12.1" "$client"
    : >"$W/nginx-access.log"
    out=$("${TOOL[@]}" sync "$client" --manifest "http://127.0.0.1:$port/patch/2026.12.2/manifest.json" \
      --files-base "http://127.0.0.1:$port/patch/2026.12.2/files/" 2>"$W/sync.err") ||
      die "sync from $port failed: $(cat "$W/sync.err")"
    echo "    $port: $out"
    cmp -s "$SITE/client/Data/Textures.pak" "$client/Data/Textures.pak" || die "Textures.pak not built"
    grep -qF "single ranges http://127.0.0.1:$port (Data/Textures.pak): " "$W/sync.err" ||
      die "no single-range line: $(cat "$W/sync.err")"
    grep -q "^delta Data/Textures.pak reused=" "$W/sync.err" || die "no delta: $(cat "$W/sync.err")"
    [[ "$out" == *" transferred, 0 fell back" ]] || die "the summary says otherwise: $out"
    bytes=$(grep -E "^$port \"GET /patch/2026.12.2/files/Data/Textures.pak[?]" "$W/nginx-access.log" |
      awk '{ s += $(NF - 2) } END { print s + 0 }')
    echo "    $port: the host sent $bytes bytes of Textures.pak (4194304)"
    [ "$bytes" -gt 0 ] && [ "$bytes" -le 131072 ] || die "Textures.pak cost $bytes bytes: $(cat "$W/nginx-access.log")"
  done
  grep -qE "^$CACHE_PORT \"GET /patch/2026.12.2/files/Data/Textures.pak.brightfold.idx[?][^\"]*\" [0-9]+ 200 MISS" \
    "$W/nginx-access.log" || die "the index was no miss with the whole answer: $(cat "$W/nginx-access.log")"
}

ALL=(startup_patches_empty_client play_starts_the_game small_screen_plays
  maintenance_reaches_the_window settings_overlay_writes_the_files refresh_downloads_the_changed_file open_window_takes_a_new_patch
  self_update_hands_over_to_the_next_launcher client_files_from_nginx block_delta_from_nginx
  guide_nginx_examples_pass_nginx_t rollout_behind_the_guides_cache cms_check_behind_a_cache
  delta_from_single_range_hosts)
[ $# -gt 0 ] && ALL=("$@")

[ -n "${DISPLAY:-}" ] || start_own_xvfb
trap stop_own_xvfb EXIT

passed=0
failed=0
for SCENARIO in "${ALL[@]}"; do
  start=$SECONDS
  (
    set -e
    new_scenario
    trap 'rc=$?; end_scenario $rc; exit $rc' EXIT
    "scenario_$SCENARIO"
  )
  rc=$?
  if [ $rc = 0 ]; then
    passed=$((passed + 1))
    echo "PASS $PLATFORM $SCENARIO ($((SECONDS - start)) s)"
  else
    failed=$((failed + 1))
    echo "FAIL $PLATFORM $SCENARIO ($((SECONDS - start)) s), kept in $OUT/failed-$SCENARIO"
  fi
done
echo "e2e $PLATFORM: $passed passed, $failed failed"
[ $failed = 0 ]
