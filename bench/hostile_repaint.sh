#!/bin/bash
# The median repaint of the demo frame and of frames whose texts a hostile or
# broken CMS made huge, drawn off-screen by brightfold-tool preview (the Linux
# build, or with --windows the Windows build under Wine), each with its ratio
# to the demo frame's in the same run. Goal: every frame within the 8 ms a
# repaint may take (docs/performance.md). Each
# frame gets at most 120 s; a crash or a time-out is printed instead of a
# figure. The frames are left in the work folder (printed at the end) to be
# looked at.
#   bench/hostile_repaint.sh [--windows] [REPEAT]
set -u
cd "$(dirname "$0")/.."
windows=0
[ "${1:-}" = --windows ] && { windows=1; shift; }
repeat=${1:-200}

dir=$(mktemp -d)
python3 - "$dir" demo/site/payload.json <<'PY'
import copy, json, sys
out, demo = sys.argv[1], json.load(open(sys.argv[2], encoding="utf-8"))

def write(name, change):
    p = copy.deepcopy(demo)
    change(p)
    with open(f"{out}/{name}.json", "w", encoding="utf-8") as f:
        json.dump(p, f, ensure_ascii=False)

def news_title(text):
    return lambda p: p["news"][0].update(title=text)

def names(p):
    for s in p["servers"]:
        s["server_name"] = "Valdoria" * 12500       # 100,000 characters
    for e in p["events"]:
        e["name"] = "Asedio " * 14286                # 100,002 characters

def marks_everywhere(p):
    runs = ("Z" + "\u0301" * 30) * 16000          # 30 marks on each Z
    for s in p["servers"]:
        s["server_name"] = runs
    for e in p["events"]:
        e["name"] = runs
    p["news"][0].update(title=runs, excerpt=runs)

def access(**fields):
    return lambda p: p["access"].update(fields)

write("demo", lambda p: None)
write("marks-20k", news_title("Z" + "\u0301" * 20000))
write("marks-70k", news_title("Z" + "\u0301" * 70000))
write("marks-runs", news_title(("Z" + "\u0301" * 30) * 16000))  # 30 marks on each
write("marks-everywhere", marks_everywhere)
write("title-1mb", news_title("Temporada cuatro " * 61681))
write("excerpt-1mb", lambda p: p["news"][0].update(excerpt="Temporada cuatro " * 61681))
write("names-100k", names)
write("status-16mb", access(status="maintenance" * 1525202))
write("version-16mb", access(minimum_launcher_version_enabled=True,
                             minimum_launcher_version="9." * 8388608))
write("maintenance-eta", access(status="maintenance", maintenance=True,
                                message="Volvemos pronto.", maintenance_eta="23:00 UTC"))
with open(f"{out}/message-16mb.txt", "w", encoding="utf-8") as f:
    f.write("Cliente actualizado · " + "2026." * 3355443)
PY

if [ $windows = 1 ]; then
  tool=(scripts/wine-run.sh build/windows/bin/brightfold-tool.exe)
  export BRIGHTFOLD_WINEPREFIX=${BRIGHTFOLD_WINEPREFIX:-/tmp/brightfold-wineprefix-$(id -u)}
else
  tool=(build/linux/bin/brightfold-tool)
fi

source bench/common.sh
demo_ms=""
frame() {  # frame NAME ARGS...: one frame's median and its ratio to the demo frame's, or what happened instead
  local name=$1 result rc ms
  shift
  result=$(timeout 120 "${tool[@]}" preview "$@" --out "$dir/$name.png" --repeat "$repeat" 2>&1)
  rc=$?
  if [ $rc = 124 ]; then
    echo "$name: more than 120 s for $repeat frames"
  elif [ $rc != 0 ]; then
    echo "$name: exit $rc: $(echo "$result" | tail -1)"
  else
    ms=$(echo "$result" | grep -o 'repaint median [0-9.]*' | awk '{print $3}')
    [ -z "$demo_ms" ] && demo_ms=$ms
    LC_ALL=C printf '%s: repaint median %.2f ms, %sx the demo frame\n' "$name" "$ms" "$(ratio "$ms" "$demo_ms")"
  fi
}

processor_line
echo "goal: every frame at most 8 ms (the ratio to the demo frame for information)"
for p in demo marks-20k marks-70k marks-runs marks-everywhere title-1mb excerpt-1mb names-100k status-16mb version-16mb maintenance-eta; do
  frame "$p" --payload "$dir/$p.json"
done
frame message-16mb --payload "$dir/demo.json" --gate pending --message-file "$dir/message-16mb.txt"
echo "frames in $dir"
