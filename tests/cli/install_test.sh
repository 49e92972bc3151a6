#!/bin/sh
# Installs the build into a temporary prefix and checks what a desktop and a
# shell need: both programs, a valid .desktop entry, the hicolor icons and the
# man page. Exit 77 (skipped) when the window program was not built.
# Usage: install_test.sh CMAKE BUILD_DIR WINDOW_BUILT
set -u
cmake=$1 build=$2 window_built=$3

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

png=$prefix/share/icons/hicolor/32x32/apps/kestrelle.png
svg=$prefix/share/icons/hicolor/scalable/apps/kestrelle.svg
[ -s "$png" ] && head -c 8 "$png" | od -An -c | grep -q 'P   N   G' ||
  fail "32x32 PNG icon missing or not a PNG"
[ -s "$svg" ] && grep -q '<svg' "$svg" || fail "scalable SVG icon missing or not an SVG"

man=$prefix/share/man/man1/kestrelle-cli.1
if [ -s "$man" ]; then
  grep -q '^\.TH KESTRELLE-CLI 1' "$man" || fail "man page has no .TH header"
  if command -v groff >/dev/null 2>&1; then
    warnings=$(groff -man -Tutf8 -ww -z "$man" 2>&1)
    [ -z "$warnings" ] || fail "man page does not format cleanly: $warnings"
  fi
else
  fail "share/man/man1/kestrelle-cli.1 missing"
fi

[ "$failed" = 0 ] && echo "installed tree complete"
exit "$failed"
