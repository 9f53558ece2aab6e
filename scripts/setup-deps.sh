#!/bin/bash
# Installs what the build and the tests need on a Debian 12 machine (as root),
# generates the es_ES.UTF-8 locale, and unpacks httplib.h from Debian's
# cpp-httplib source package into .deps/.
# Does nothing that is already done.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  cmake ninja-build g++ pkg-config file
  nlohmann-json3-dev libcurl4-openssl-dev libssl-dev
  googletest libgtest-dev libgmock-dev
  g++-mingw-w64-x86-64-posix wine64 dpkg-dev xvfb xauth
  libcairo2-dev libpango1.0-dev libgtk-3-dev libstb-dev zlib1g-dev
  fonts-crosextra-caladea fonts-open-sans fonts-dejavu-core
  xdotool imagemagick nginx-light curl python3
  clang libclang-rt-14-dev locales
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The Windows tests run under Wine with LC_ALL=es_ES.UTF-8, which gives the
# Spanish ANSI code page (1252) of a player's Windows.
if ! locale -a 2>/dev/null | grep -qix 'es_ES\.utf-\?8'; then
  echo "setup: generating the es_ES.UTF-8 locale"
  if grep -qE '^#[[:space:]]*es_ES\.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    sed -i -E 's/^#[[:space:]]*(es_ES\.UTF-8 UTF-8)/\1/' /etc/locale.gen
  elif ! grep -qE '^es_ES\.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    echo "es_ES.UTF-8 UTF-8" >> /etc/locale.gen
  fi
  locale-gen
fi

# add_deb_src_entries: source entries for the archives this machine already
# uses, taken from its own apt configuration (one-line and deb822 files), so the
# script works on any mirror.
add_deb_src_entries() {
  local out=/etc/apt/sources.list.d/brightfold-deb-src
  shopt -s nullglob
  local lists=(/etc/apt/sources.list /etc/apt/sources.list.d/*.list)
  local stanzas=(/etc/apt/sources.list.d/*.sources)
  shopt -u nullglob
  [ -f /etc/apt/sources.list ] || lists=("${lists[@]:1}")
  if [ ${#lists[@]} -gt 0 ]; then
    sed -n -E 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "${lists[@]}" > "$out.list"
  fi
  if [ ${#stanzas[@]} -gt 0 ]; then
    # Keep each stanza whose types include "deb", as a deb-src stanza.
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         /(^|\n)Types:([^\n]*[ \t])?deb([ \t\n]|$)/ {
           sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print
         }' "${stanzas[@]}" > "$out.sources"
  fi
}

HTTPLIB=.deps/httplib/httplib.h
if [ ! -f "$HTTPLIB" ]; then
  echo "setup: unpacking httplib.h from Debian's cpp-httplib source package"
  if ! grep -rqsE "^(deb-src|Types:.*deb-src)" /etc/apt/sources.list /etc/apt/sources.list.d/; then
    add_deb_src_entries
    apt-get update -q
  fi
  work=$(mktemp -d)
  (cd "$work" && apt-get source -q --download-only cpp-httplib >/dev/null 2>&1 &&
     dpkg-source -x cpp-httplib_*.dsc src >/dev/null)
  mkdir -p .deps/httplib
  cp "$work/src/httplib.h" "$HTTPLIB"
  cp "$work/src/LICENSE" .deps/httplib/LICENSE
  rm -rf "$work"
fi
