# The pieces the end-to-end scenarios are made of: a stand-in CMS on a copy
# of the demo realm, a game folder with the real launcher in it, the window
# found on the X server, clicks at its pixels, screenshots and waits.
#
# Expects ROOT (the source tree), PLATFORM (linux or windows), OUT (where
# screenshots and logs of failed scenarios are kept) and DISPLAY.

LINUX_BIN=$ROOT/build/linux/bin
WINDOWS_BIN=$ROOT/build/windows/bin
TITLE="Brightfold Launcher"

if [ "$PLATFORM" = windows ]; then
  LAUNCHER_SRC=$WINDOWS_BIN/BrightfoldLauncher.exe
  LAUNCHER_NAME=BrightfoldLauncher.exe
  NEXT_LAUNCHER_SRC=$WINDOWS_BIN/BrightfoldLauncherNext.exe
  GAME_SRC=$WINDOWS_BIN/brightfold_test_child.exe
  GAME_NAME=DemoGame.exe
  TOOL=("$ROOT/scripts/wine-run.sh" "$WINDOWS_BIN/brightfold-tool.exe")
else
  LAUNCHER_SRC=$LINUX_BIN/brightfold-launcher
  LAUNCHER_NAME=brightfold-launcher
  NEXT_LAUNCHER_SRC=$LINUX_BIN/brightfold-launcher-next
  GAME_SRC=$LINUX_BIN/brightfold_test_child
  GAME_NAME=demo-game
  TOOL=("$LINUX_BIN/brightfold-tool")
fi

# W: this scenario's folder; SITE: its copy of the demo realm; GAME: the
# game folder (the launcher's folder and the client root).
new_scenario() {
  W=$(mktemp -d /tmp/brightfold-e2e.XXXXXX)
  SITE=$W/site
  GAME=$W/game
  cp -r "$ROOT/demo/site" "$SITE"
  mkdir -p "$GAME"
  PIDS=()
  sign_site || die "no signing key"
  has_window && die "a launcher window is already open"
  return 0
}

# spanish_game_folder: the game folder becomes one whose path has Spanish
# letters, as a player's may. Under Wine the scenario runs with the Spanish
# code page (1252) of such a player's Windows, where a path read in the ANSI
# code page instead of UTF-8 names another folder.
spanish_game_folder() {
  GAME="$W/Juegos/Edición Año Nuevo/Canción del Norte"
  mkdir -p "$GAME"
  if [ "$PLATFORM" = windows ]; then export LC_ALL=es_ES.UTF-8; fi
}

# stop_processes: everything started for the folder W ends.
stop_processes() {
  local p
  # Launchers started by a self-update are nobody's child here: they are
  # found by their folder.
  pkill -f "$(basename "$W")"
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${PIDS[@]}"; do wait "$p" 2>/dev/null; done
}

# start_own_xvfb: a private X server on the first free display, exported as
# DISPLAY; its process id in XVFB_PID.
start_own_xvfb() {
  local n
  for n in $(seq 90 130); do [ -e "/tmp/.X$n-lock" ] || { export DISPLAY=:$n; break; }; done
  Xvfb "$DISPLAY" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  XVFB_PID=$!
  sleep 1
}

# own_screen WxH: this scenario's own X server with a screen of that size,
# exported as DISPLAY; stopped with the scenario's processes. Under Wine the
# prefix's server from an earlier scenario ends first: the processes it
# serves take the screen's size from it.
own_screen() {
  local n
  wine_server_gone
  OWN_SCREEN=1
  for n in $(seq 131 170); do [ -e "/tmp/.X$n-lock" ] || break; done
  Xvfb ":$n" -screen 0 "$1x24" -nolisten tcp >/dev/null 2>&1 &
  PIDS+=($!)
  export DISPLAY=:$n
  wait_for 10 xdpyinfo || die "no X server at $1"
}

# wine_server_gone: under Wine, waits (30 s at most) for the prefix's server
# to end.
wine_server_gone() {
  [ "$PLATFORM" = windows ] || return 0
  local server
  server=$(command -v wineserver || echo /usr/lib/wine/wineserver)
  WINEPREFIX=${BRIGHTFOLD_WINEPREFIX:-${TMPDIR:-/tmp}/brightfold-wineprefix-$(id -u)} \
    timeout 30 "$server" -w 2>/dev/null
  return 0
}

# stop_own_xvfb: ends the X server start_own_xvfb started, if it did.
stop_own_xvfb() {
  [ -n "${XVFB_PID:-}" ] || return 0
  kill "$XVFB_PID" 2>/dev/null
  wait "$XVFB_PID" 2>/dev/null
}

end_scenario() {
  local keep=$1
  set +e
  stop_processes
  # The next scenario's Wine processes on the shared screen must not meet
  # this one's server.
  [ -n "${OWN_SCREEN:-}" ] && wine_server_gone
  if [ "$keep" != 0 ]; then
    mkdir -p "$OUT/failed-$SCENARIO"
    cp "$W"/*.log "$W"/*.png "$GAME"/*.log "$OUT/failed-$SCENARIO/" 2>/dev/null
  fi
  rm -rf "$W"
}

die() {
  echo "    $*" >&2
  return 1
}

# wait_for SECONDS COMMAND...: polls COMMAND five times a second.
wait_for() {
  local limit=$(($1 * 5)) i
  shift
  for ((i = 0; i < limit; i++)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.2
  done
  return 1
}

# The platform's own build of the stand-in CMS: it publishes only launchers
# of its own kind. With CMS_ADMIN=1 (the end-to-end scenarios) its
# administration endpoints are on, with a fresh token that cms_admin sends.
start_cms() {
  local admin=()
  if [ "${CMS_ADMIN:-0}" = 1 ]; then
    od -An -tx1 -N16 /dev/urandom | tr -d ' \n' >"$W/admin-token"
    # The headers of every administration request, read by curl from the
    # file: the token stays off command lines.
    printf 'X-Brightfold-Admin-Token: %s\nContent-Type: application/x-brightfold-admin\n' \
      "$(cat "$W/admin-token")" >"$W/admin-headers"
    # Relative for the Windows build, which starts in W.
    admin=(--admin-token-file "$W/admin-token")
    [ "$PLATFORM" = windows ] && admin=(--admin-token-file admin-token)
  fi
  if [ "$PLATFORM" = windows ]; then
    (cd "$W" && exec "$ROOT/scripts/wine-run.sh" "$WINDOWS_BIN/brightfold-cms.exe" --site site \
      --port 0 --port-file port "${admin[@]}" >"$W/cms.log" 2>&1) &
  else
    "$LINUX_BIN/brightfold-cms" --site "$SITE" --port 0 --port-file "$W/port" "${admin[@]}" \
      >"$W/cms.log" 2>&1 &
  fi
  PIDS+=($!)
  wait_for 20 test -s "$W/port" || die "the stand-in CMS did not start"
  PORT=$(cat "$W/port")
  BASE=http://127.0.0.1:$PORT
  API=$BASE/api/v1/launcher
}

# sign_site: an operator's key for the site (made here; a real one is made
# offline and never reaches the host). The stand-in CMS signs its manifests
# with it, and the launcher configured with PUBLIC_KEY takes them only signed.
sign_site() {
  PUBLIC_KEY=$("$LINUX_BIN/brightfold-tool" key generate --out "$SITE/signing.key" 2>/dev/null) &&
    edit_json "$SITE/site.json" 'd["signing_key"] = "signing.key"'
}

# cms_admin METHOD PATH [BODY]: an administration request (CMS_ADMIN=1).
cms_admin() {
  curl -fsS -X "$1" -H @"$W/admin-headers" --data-binary "${3:-}" "$BASE$2"
}

# The launcher, its configuration and a stand-in game that records how it
# was started.
prepare_game() {
  cp "$LAUNCHER_SRC" "$GAME/$LAUNCHER_NAME"
  cp "$GAME_SRC" "$GAME/$GAME_NAME"
  cat >"$GAME/BrightfoldLauncher.json" <<EOF
{
  "api_url": "$API",
  "game_executable": "$GAME_NAME",
  "game_arguments": "record game-started.json -realm Valdoria \"two words\"",
  "working_directory": "",
  "request_timeout_seconds": 10,
  "update_public_key": "$PUBLIC_KEY"
}
EOF
}

# A client folder already matching the published patch.
patch_client_ahead() {
  "${TOOL[@]}" sync "$GAME" --manifest "$BASE/patch/manifest.json" \
    --files-base "$BASE/patch/files/" --public-key "$PUBLIC_KEY" >"$W/sync.log" 2>&1 || die "sync failed: $(tail -3 "$W/sync.log")"
}

start_launcher() {
  if [ "$PLATFORM" = windows ]; then
    (cd "$GAME" && exec "$ROOT/scripts/wine-run.sh" "$GAME/$LAUNCHER_NAME" >"$W/launcher-out.log" 2>&1) &
  else
    (cd "$GAME" && exec "$GAME/$LAUNCHER_NAME" >"$W/launcher-out.log" 2>&1) &
  fi
  PIDS+=($!)
  find_window 60 || die "no launcher window appeared"
}

window_id() {
  xdotool search --onlyvisible --name "^$TITLE\$" 2>/dev/null | head -1
}

has_window() { [ -n "$(window_id)" ]; }

find_window() {
  wait_for "$1" has_window || return 1
  WIN=$(window_id)
  WIN_WIDTH=
}

# at V: the window's pixel of the frame's coordinate V. The frame is laid
# out in 1440x900; on a screen that it does not fit the window shows it
# scaled to WIN_WIDTH pixels wide (rounded to the nearest pixel, as the
# launcher rounds).
at() {
  [ -n "${WIN_WIDTH:-}" ] ||
    WIN_WIDTH=$(xdotool getwindowgeometry --shell "$WIN" | sed -n 's/^WIDTH=//p')
  echo $(((2 * $1 * WIN_WIDTH + 1440) / 2880))
}

# click X Y: a left click at the frame's point (X, Y).
click() {
  xdotool mousemove --window "$WIN" "$(at "$1")" "$(at "$2")"
  sleep 0.15
  xdotool click 1
  sleep 0.15
}

# click_region NAME: a left click at the centre of a clickable region, as the
# launcher's own region table places it (brightfold-tool preview
# --hit-regions: "NAME X Y W H" per line).
click_region() {
  local x y w h
  [ -n "${REGIONS:-}" ] || REGIONS=$("$LINUX_BIN/brightfold-tool" preview --hit-regions) ||
    die "no region table"
  read -r x y w h < <(awk -v n="$1" '$1 == n { print $2, $3, $4, $5 }' <<<"$REGIONS")
  [ -n "$h" ] || die "no region named $1"
  click $((x + w / 2)) $((y + h / 2))
}

# shot NAME: the window as NAME.png in the scenario's folder; prints its path.
shot() {
  import -window "$WIN" "$W/$1.png" 2>/dev/null || return 1
  echo "$W/$1.png"
}

# shot_screen NAME: what the screen shows over the window, boxes included.
shot_screen() {
  local geo
  geo=$(xdotool getwindowgeometry --shell "$WIN") || return 1
  eval "$geo"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$W/$1.png" 2>/dev/null || return 1
  echo "$W/$1.png"
}

# pixel PNG X Y: the colour there as RRGGBB.
pixel() {
  convert "$1" -format "%[hex:u.p{$2,$3}]" info: 2>/dev/null | cut -c1-6
}

# pixel_is NAME X Y RRGGBB: a fresh screenshot has that colour at the frame's
# point (X, Y), and is kept as NAME (unless NAME is -).
pixel_is() {
  local png
  png=$(shot probe) || return 1
  [ "$(pixel "$png" "$(at "$2")" "$(at "$3")" | tr a-f A-F)" = "$4" ] || return 1
  [ "$1" = - ] || cp "$png" "$W/$1.png"
}

log_has() {
  grep -qF -- "$1" "$GAME/BrightfoldLauncher_ui.log" 2>/dev/null
}

# wait_box CAPTION SECONDS: a message box with that caption is on screen;
# sets BOX.
box_id() {
  xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | grep -vx "$WIN" | head -1
}
has_box() { [ -n "$(box_id "$1")" ]; }
wait_box() {
  wait_for "$2" has_box "$1" || return 1
  BOX=$(box_id "$1")
}

# close_box: OK on the box found last, and it is gone.
close_box() {
  xdotool windowfocus --sync "$BOX" 2>/dev/null
  xdotool key --window "$BOX" Return
  wait_for 10 box_gone "$BOX" || die "the box did not close"
}
box_gone() { ! xdotool search --onlyvisible --name . 2>/dev/null | grep -qx "$1"; }

# The status dot's colours.
GREEN=42D766
ORANGE=DDB037

# edit_json FILE PYTHON: applies PYTHON to the JSON document d of FILE.
edit_json() {
  python3 - "$1" "$2" <<'PY'
import json, sys
path, code = sys.argv[1], sys.argv[2]
d = json.load(open(path, encoding="utf-8"))
exec(code)
tmp = path + ".tmp"
with open(tmp, "w", encoding="utf-8") as f:
    json.dump(d, f, ensure_ascii=False, indent=2)
import os
os.replace(tmp, path)
PY
}

# Up and patched: the window shows the realm, play is available.
ready_launcher() {
  start_cms || return 1
  prepare_game
  [ "${1:-}" = patched ] && { patch_client_ahead || return 1; }
  start_launcher || return 1
  wait_for 90 log_has "PATCH OK" || die "the startup run did not end well: $(tail -3 "$GAME/BrightfoldLauncher_ui.log")"
  wait_for 15 pixel_is - 942 729 "$GREEN" || die "the status dot is not green"
}
