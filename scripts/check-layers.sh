#!/bin/bash
# Checks the layer rules over the #include lines and prints every wrong-way
# include; exits 1 when there is one.
#
# src/common: a folder may include only its own headers and those of the
# layers below it, and nothing includes the program's headers.
#   base, os  ->  net, config  ->  cms  ->  selfupdate, display  ->  patcher
# src/launcher: the same, one way from the top.
#   platform, app  ->  ui  ->  run  ->  state  ->  selfupdate
set -uo pipefail
cd "$(dirname "$0")/.."

declare -A common_allowed=(
  [base]="base"
  [os]="base os"
  [net]="base os net"
  [config]="base os config"
  [cms]="base os net config cms"
  [selfupdate]="base os net config cms selfupdate"
  [display]="base os config display"
  [patcher]="base os net config cms patcher"
)
# The program's folders; "app" is the files at the top of src/launcher (the
# program around the window and its entries). Every launcher folder may use
# all of src/common.
declare -A launcher_allowed=(
  [platform]="platform app ui run state selfupdate"
  [app]="platform app ui run state selfupdate"
  [ui]="ui state"
  [run]="run state selfupdate"
  [state]="state"
  [selfupdate]="selfupdate"
)

bad=0
# refuse FILE LINE TEXT
refuse() {
  echo "$1:$2: $3"
  bad=1
}

# includes PATH...: "file:line:text" for every quoted include in the files
# at or below each PATH.
includes() { grep -rHn --include='*.h' --include='*.cpp' '^#include "' "$@"; }

for dir in src/common/*/; do
  layer=$(basename "$dir")
  if [ -z "${common_allowed[$layer]+x}" ]; then
    echo "check-layers: src/common/$layer is not in the layer table"
    bad=1
    continue
  fi
  while IFS=: read -r file line text; do
    target=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"$text")
    case $target in
      common/*/*)
        used=$(cut -d/ -f2 <<<"$target")
        grep -qw -- "$used" <<<"${common_allowed[$layer]}" ||
          refuse "$file" "$line" "$layer must not include $target" ;;
      common/*|launcher/*)
        refuse "$file" "$line" "$layer must not include $target" ;;
    esac
  done < <(includes "$dir")
done

# launcher_layer TARGET: the launcher layer an include names ("app" for the
# files at the top of src/launcher).
launcher_layer() {
  case $1 in
    launcher/*/*) cut -d/ -f2 <<<"$1" ;;
    *) echo app ;;
  esac
}

for entry in src/launcher/*; do
  if [ -d "$entry" ]; then
    layer=$(basename "$entry")
  else
    case $entry in *.h|*.cpp) ;; *) continue ;; esac
    layer=app
  fi
  if [ -z "${launcher_allowed[$layer]+x}" ]; then
    echo "check-layers: src/launcher/$layer is not in the layer table"
    bad=1
    continue
  fi
  while IFS=: read -r file line text; do
    target=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"$text")
    case $target in
      launcher/*)
        used=$(launcher_layer "$target")
        grep -qw -- "$used" <<<"${launcher_allowed[$layer]}" ||
          refuse "$file" "$line" "launcher/$layer must not include $target" ;;
    esac
  done < <(includes "$entry")
done

[ "$bad" -eq 0 ] && echo "check-layers: every include keeps to the layer order"
exit "$bad"
