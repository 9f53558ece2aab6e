#!/bin/bash
# Checks the layer rule over the #include lines: a folder of src/common may
# include only its own headers and those of the layers below it, and nothing
# in src/common includes the program's headers. Prints every wrong-way
# include and exits 1 when there is one.
#   base, os  ->  net, config  ->  cms  ->  selfupdate, display  ->  patcher
set -uo pipefail
cd "$(dirname "$0")/.."

declare -A allowed=(
  [base]="base"
  [os]="base os"
  [net]="base os net"
  [config]="base os config"
  [cms]="base os net config cms"
  [selfupdate]="base os net config cms selfupdate"
  [display]="base os config display"
  [patcher]="base os net config cms patcher"
)

bad=0
for dir in src/common/*/; do
  layer=$(basename "$dir")
  if [ -z "${allowed[$layer]+x}" ]; then
    echo "check-layers: src/common/$layer is not in the layer table"
    bad=1
    continue
  fi
  while IFS=: read -r file line text; do
    target=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"$text")
    case $target in
      common/*/*)
        used=$(cut -d/ -f2 <<<"$target")
        if ! grep -qw -- "$used" <<<"${allowed[$layer]}"; then
          echo "$file:$line: $layer must not include $target"
          bad=1
        fi ;;
      common/*|launcher/*)
        echo "$file:$line: $layer must not include $target"
        bad=1 ;;
    esac
  done < <(grep -rn --include='*.h' --include='*.cpp' '^#include "' "$dir")
done
[ "$bad" -eq 0 ] && echo "check-layers: every include keeps to the layer order"
exit "$bad"
