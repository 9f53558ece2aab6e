#!/bin/bash
# Checks that UTF-8 text reaches the file system only through the one
# conversion. On Windows a std::filesystem::path made from a std::string, the
# narrow C runtime (fopen, getenv, system...) and the Win32 "A" functions read
# text in the ANSI code page, not UTF-8: a game folder named "Edición" becomes
# another name, or none. Paths go through common::os (UTF-16 at the Win32
# edge) or common::os::PathFromUtf8 / PathToUtf8 (os/fs_path.h).
#
# Looks at src/, tools/ and the tests' shared code (tests/support,
# tests/programs), prints file:line and the rule of every use it refuses, and
# exits 1 when there is one. A grep, not a compiler: it sees only what is
# written on one line, so std::filesystem itself is kept to a few files.
set -uo pipefail
cd "$(dirname "$0")/.."

# Files built only for Linux (cmake/platform.cmake picks them by name; the
# artwork generator is built only there): paths are bytes on Linux, and
# UTF-8 text is what the system takes.
linux_only='(_(posix|curl|openssl|gtk|linux)(_test)?\.(cpp|h)$|^tools/artwork/)'

# The files that may use std::filesystem at all, and why. Each builds its
# paths with PathFromUtf8 / u8path and reads them back with PathToUtf8.
declare -A filesystem_allowed=(
  [src/common/os/fs_path.h]="the conversion itself"
  [tools/cms/site.cpp]="walks the served site folder"
  [tools/cms/server.cpp]="a served file's write time, for its ETag"
  [tools/brightfold_tool/publish_command.cpp]="walks, moves and removes the published tree's folders"
  [tests/support/temp_dir.cpp]="makes and removes the tests' folders"
  [tests/support/stand_in_cms.cpp]="copies a site folder for each stand-in CMS"
  [tests/programs/test_child.cpp]="records its working folder"
)

# refuse NAME REGEX [EXCEPT]: every line of the files looked at that matches
# REGEX, unless it calls PathFromUtf8 or u8path or matches EXCEPT.
bad=0
refuse() {
  local name=$1 regex=$2 except=${3:-} file line text
  while IFS=: read -r file line text; do
    [[ $file =~ $linux_only ]] && continue
    [[ $text =~ PathFromUtf8\(|u8path\( ]] && continue
    [[ -n $except && $text =~ $except ]] && continue
    [[ $file == src/common/os/fs_path.h ]] && continue
    echo "$file:$line: $name: $(sed -E 's/^[[:space:]]+//' <<<"$text")"
    bad=1
  done < <(grep -rnE --include='*.h' --include='*.cpp' -- "$regex" src tools tests/support tests/programs)
}

refuse "a path made from narrow text (use common::os::PathFromUtf8)" \
  '(std::filesystem|\<fs)::path[[:space:]]*[({]'
# A path variable initialised from anything but another path.
refuse "a path made from narrow text (use common::os::PathFromUtf8)" \
  '(std::filesystem|\<fs)::path[[:space:]]+[A-Za-z_][A-Za-z0-9_]*[[:space:]]*([({]|=)' \
  '=[[:space:]]*((std::filesystem|fs)::[a-z_]+\(|[^;]*\.path\(\))'
refuse "a file stream opened on narrow text (use common::os::File, or PathFromUtf8)" \
  '\<(std::)?(i|o)?fstream\>[^;]*\('
refuse "a path read back as narrow text (use common::os::PathToUtf8)" \
  '\.(path|filename|parent_path|stem|extension)\(\)\.(string|generic_string)\(\)'
refuse "the narrow C runtime (use common::os, or _wgetenv and the wide calls in a _win32 file)" \
  '\<(std::)?(fopen|freopen|getenv|system|popen|_popen|_open|_sopen|_stat|_stat64|_access|_chdir|_mkdir)[[:space:]]*\('
refuse "a picture library call that opens a file by its narrow name (read or write the bytes with common::os)" \
  '\<stbi_(load|load_16|loadf|info|write_(png|bmp|tga|jpg|hdr))[[:space:]]*\('
refuse "a Win32 ANSI function (use its W form with common::os::Widen)" \
  '\<[A-Z][A-Za-z0-9]*[a-z0-9]A[[:space:]]*\('

# std::filesystem converts on any call that is handed a std::string, which no
# grep can see: outside the allowed files it is not used at all.
while IFS=: read -r file line text; do
  [[ $file =~ $linux_only ]] && continue
  [ -n "${filesystem_allowed[$file]+x}" ] && continue
  echo "$file:$line: std::filesystem outside the files allowed to use it (use common::os): $(sed -E 's/^[[:space:]]+//' <<<"$text")"
  bad=1
done < <(grep -rnE --include='*.h' --include='*.cpp' -- '<filesystem>|std::filesystem' src tools tests/support tests/programs)

[ "$bad" -eq 0 ] && echo "check-paths: every path from UTF-8 text goes through the one conversion"
exit "$bad"
