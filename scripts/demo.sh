#!/bin/bash
# The demo: the stand-in CMS serves the demo realm, and the launcher's own
# code (through brightfold-tool) reads it and patches a demo client folder.
# Installs what it needs first (run as root on a fresh Debian 12 machine).
#   scripts/demo.sh            run the demo and stop the server at the end
#   scripts/demo.sh --serve    leave the server running until Ctrl-C
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-deps.sh
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$(nproc)" --target brightfold-cms brightfold-tool >/dev/null

BIN=build/linux/bin
WORK=$(mktemp -d /tmp/brightfold-demo.XXXXXX)
cp -r demo/site "$WORK/site"
# Signed updates: the operator's key (made here for the demo; a real one is
# made offline and never reaches the host), and the stand-in signs with it.
PUBLIC_KEY=$("$BIN/brightfold-tool" key generate --out "$WORK/site/signing.key" 2>/dev/null)
sed -i '0,/{/s//{\n  "signing_key": "signing.key",/' "$WORK/site/site.json"
"$BIN/brightfold-cms" --site "$WORK/site" --port 0 --port-file "$WORK/port" >"$WORK/cms.log" 2>&1 &
CMS=$!
trap 'kill $CMS 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -s "$WORK/port" ] && break; sleep 0.1; done
PORT=$(cat "$WORK/port")
API="http://127.0.0.1:$PORT/api/v1/launcher"
printf '{"api_url": "%s", "update_public_key": "%s"}\n' "$API" "$PUBLIC_KEY" \
  >"$WORK/BrightfoldLauncher.json"

echo "== the stand-in CMS serves the demo realm at $API"
"$BIN/brightfold-tool" cms check --config "$WORK/BrightfoldLauncher.json" --exe "$WORK/none"
echo
echo "== patching an empty client folder: $WORK/client"
echo "   (the manifest is taken only with its signature by $PUBLIC_KEY)"
mkdir -p "$WORK/client"
"$BIN/brightfold-tool" sync "$WORK/client" --manifest "http://127.0.0.1:$PORT/patch/manifest.json" \
  --files-base "http://127.0.0.1:$PORT/patch/files/" --public-key "$PUBLIC_KEY"
echo "== verifying it"
"$BIN/brightfold-tool" verify "$WORK/client" --manifest "http://127.0.0.1:$PORT/patch/manifest.json" \
  --public-key "$PUBLIC_KEY" && echo "the client matches the published, signed patch"
echo
echo "Edit $WORK/site/access.json (for example \"maintenance\": true) and run cms check again."
if [ "${1:-}" = "--serve" ]; then
  echo "Serving until Ctrl-C (log: $WORK/cms.log)."
  wait $CMS
fi
