#!/bin/bash
# The demo: the stand-in CMS serves the demo realm, and the real launcher
# window patches an empty demo client from it and starts a stand-in game.
# Installs what it needs first (run as root on a fresh Debian 12 machine).
#
#   scripts/demo.sh             the Linux launcher; on the current display, or
#                               without one under Xvfb: it waits for the patch,
#                               saves screenshots and clicks JUGAR
#   scripts/demo.sh --windows   the same with BrightfoldLauncher.exe under Wine
#   scripts/demo.sh --serve     leave everything running (Ctrl-C ends it) and
#                               show what to edit to see the launcher react
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"

PLATFORM=linux
SERVE=0
for a in "$@"; do
  case "$a" in
    --windows) PLATFORM=windows ;;
    --serve) SERVE=1 ;;
    -h | --help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "demo.sh: unknown option $a (try --help)" >&2; exit 2 ;;
  esac
done

scripts/setup-deps.sh
echo "== building (the first time takes a few minutes)"
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$(nproc)" --target brightfold-cms brightfold-tool \
  brightfold-launcher brightfold_test_child >/dev/null
if [ "$PLATFORM" = windows ]; then
  cmake --preset windows >/dev/null
  cmake --build --preset windows -j "$(nproc)" --target brightfold-cms brightfold-tool \
    BrightfoldLauncher brightfold_test_child >/dev/null
fi

OUT=$(mktemp -d /tmp/brightfold-demo.XXXXXX)
source "$ROOT/tests/e2e/lib.sh"
set +e  # the helpers report failures by their status
W=$OUT
SITE=$W/site
GAME=$W/game
PIDS=()
cp -r demo/site "$SITE"
mkdir -p "$GAME" "$OUT/screenshots"
sign_site || { echo "demo: no signing key" >&2; exit 1; }

HEADLESS=0
if [ -z "${DISPLAY:-}" ]; then
  HEADLESS=1
  start_own_xvfb
fi
trap 'stop_processes; stop_own_xvfb' EXIT
fail() {
  echo "demo: $*" >&2
  echo "demo: the launcher's log: $GAME/BrightfoldLauncher_ui.log" >&2
  exit 1
}

start_cms || fail "the stand-in CMS did not start"
echo "== the stand-in CMS serves the demo realm at $API"
prepare_game
echo "== the game folder: $GAME (the launcher, its BrightfoldLauncher.json, a stand-in game,"
echo "   and no client yet); the launcher takes only manifests signed by"
echo "   $PUBLIC_KEY"
echo "   (the CMS signs each as its kind, with the time as its sequence, valid 7 days)"
start_launcher || fail "the launcher window did not appear"
echo "== the launcher window is open ($PLATFORM$([ $HEADLESS = 1 ] && echo ", under Xvfb $DISPLAY"))"

wait_for 120 log_has "PATCH OK" || fail "the client was not patched: $(tail -2 "$GAME/BrightfoldLauncher_ui.log")"
wait_for 20 pixel_is ready 942 729 "$GREEN" || fail "play did not become available"
echo "== the client is patched and play is available"

if [ $HEADLESS = 1 ]; then
  cp "$W/ready.png" "$OUT/screenshots/ready.png"
  click_region gear  # the settings overlay
  sleep 0.5
  shot settings >/dev/null && cp "$W/settings.png" "$OUT/screenshots/settings.png"
  click_region cancel
  sleep 0.3
  click_region play
  wait_for 20 test -s "$GAME/game-started.json" || fail "the stand-in game did not start"
  echo "== screenshots of the window:"
  ls "$OUT"/screenshots/*.png | sed 's/^/   /'
  echo "== JUGAR started the stand-in game; its marker $GAME/game-started.json holds:"
  echo "   $(cat "$GAME/game-started.json")"
fi

if [ $SERVE = 1 ]; then
  cat <<EOF

Everything keeps running until Ctrl-C. While the launcher runs, edit the site in $SITE:
  - maintenance: set "maintenance": true in access.json and payload.json ("access"); the label
    turns MANTENIMIENTO within a few seconds and JUGAR explains why it will not start;
  - a new patch: change or add a file under client/ and press ACTUALIZAR; exactly that file is
    downloaded;
  - a new launcher: put a launcher build in launcher/, set "launcher_version" in site.json
    above $(grep -o '[0-9][0-9.]*' src/common/base/launcher_version.cpp) and "enabled": true under "launcher_update" in payload.json;
    the next start or ACTUALIZAR installs it;
  - an old manifest served again: set "signed_sequence": 1 in site.json and press ACTUALIZAR;
    the launcher refuses it, since it has recorded a higher one in
    $GAME/BrightfoldSignedState.json. Remove the setting to sign with the time again.
The CMS's log: $W/cms.log. The launcher's log: $GAME/BrightfoldLauncher_ui.log.
EOF
  wait "${PIDS[0]}"  # the CMS, until Ctrl-C
elif [ $HEADLESS = 0 ]; then
  echo "== close the launcher window to end the demo"
  while has_window; do sleep 1; done
fi
