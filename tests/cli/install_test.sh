#!/bin/sh
# Installs the build into a temporary prefix and checks what a desktop and a
# shell need: both programs, a valid .desktop entry, the MIME types it names,
# the hicolor icons, the man pages, the copyright file and the changelog. Exit 77 (skipped) when the
# window program was not built.
# Usage: install_test.sh CMAKE BUILD_DIR WINDOW_BUILT SOURCE_DIR VERSION
set -u
cmake=$1 build=$2 window_built=$3 source=$4 version=$5

if [ "$window_built" != 1 ] || [ ! -x "$build/bin/kestrelle" ]; then
  echo "window program not built: nothing to install"
  exit 77
fi

prefix=$(mktemp -d "${TMPDIR:-/tmp}/kestrelle-install-XXXXXX") || exit 1
trap 'rm -rf "$prefix"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

"$cmake" --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 ||
  { cat "$prefix.log"; rm -f "$prefix.log"; echo "FAIL: cmake --install"; exit 1; }
rm -f "$prefix.log"

for program in kestrelle kestrelle-cli; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program missing or not executable"
done
"$prefix/bin/kestrelle-cli" --version | grep -q '^kestrelle-cli [0-9]' ||
  fail "installed kestrelle-cli does not run"

desktop=$prefix/share/applications/kestrelle.desktop
if [ -f "$desktop" ]; then
  desktop-file-validate "$desktop" || fail "kestrelle.desktop is not valid"
  grep -q '^Exec=kestrelle %f$' "$desktop" || fail "kestrelle.desktop does not start kestrelle with the file"
  grep -q '^Icon=kestrelle$' "$desktop" || fail "kestrelle.desktop does not name the icon"
else
  fail "share/applications/kestrelle.desktop missing"
fi

# The MIME file as it is in the tree (desktop_test.sh checks what it says).
cmp -s "$source/res/kestrelle-mime.xml" "$prefix/share/mime/packages/kestrelle.xml" ||
  fail "share/mime/packages/kestrelle.xml missing or not res/kestrelle-mime.xml"

png=$prefix/share/icons/hicolor/32x32/apps/kestrelle.png
svg=$prefix/share/icons/hicolor/scalable/apps/kestrelle.svg
[ -s "$png" ] && head -c 8 "$png" | od -An -c | grep -q 'P   N   G' ||
  fail "32x32 PNG icon missing or not a PNG"
[ -s "$svg" ] && grep -q '<svg' "$svg" || fail "scalable SVG icon missing or not an SVG"

# Every page in docs/, compressed, with its header and formatting cleanly.
for page in "$source"/docs/*.1; do
  name=${page##*/}
  man=$prefix/share/man/man1/$name.gz
  if [ ! -s "$man" ]; then
    fail "share/man/man1/$name.gz missing"
    continue
  fi
  text=$(gzip -dc "$man") || { fail "$name.gz is not gzip data"; continue; }
  title=$(echo "${name%.1}" | tr '[:lower:]' '[:upper:]')
  printf '%s\n' "$text" | grep -q "^\.TH $title 1" || fail "$name has no .TH $title 1 header"
  if command -v groff >/dev/null 2>&1; then
    warnings=$(printf '%s\n' "$text" | groff -man -Tutf8 -ww -z 2>&1)
    [ -z "$warnings" ] || fail "$name does not format cleanly: $warnings"
  fi
done
[ -s "$prefix/share/man/man1/kestrelle-cli.1.gz" ] || fail "no man page for kestrelle-cli"

doc=$prefix/share/doc/kestrelle
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' \
  "$doc/copyright" 2>/dev/null || fail "share/doc/kestrelle/copyright missing or not machine-readable"
# The copyright file states LICENSE: its copyright line and, as the License
# paragraph (one space in, "." for an empty line), its text.
holder=$(sed -n 's/^Copyright (c) //p' "$source/LICENSE")
grep -qx "Copyright: $holder" "$doc/copyright" 2>/dev/null ||
  fail "share/doc/kestrelle/copyright does not name '$holder' as LICENSE does"
sed '1,/^Copyright (c) /d' "$source/LICENSE" | sed '1{/^$/d}' >"$prefix/license.text"
sed '1,/^License: Expat$/d' "$doc/copyright" | sed '1,/^License: Expat$/d' |
  sed 's/^ //; s/^\.$//' >"$prefix/copyright.text"
[ -s "$prefix/license.text" ] && cmp -s "$prefix/license.text" "$prefix/copyright.text" ||
  fail "the licence in share/doc/kestrelle/copyright is not the text of LICENSE"

gzip -dc "$doc/changelog.gz" 2>/dev/null | head -n 1 | grep -q "^kestrelle ($version) " ||
  fail "share/doc/kestrelle/changelog.gz missing or its latest entry is not $version"

[ "$failed" = 0 ] && echo "installed tree complete"
exit "$failed"
