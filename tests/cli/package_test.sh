#!/bin/sh
# Builds the Debian package into a temporary directory, as `make package`
# does, and runs lintian on it: no error and no warning may remain. The one
# warning allowed is a missing man page for a program whose page is not in
# docs/ yet. Exit 77 (skipped) without lintian, or for a build that is never
# packaged (sanitizers, Debug).
# Usage: package_test.sh CPACK BUILD_DIR SOURCE_DIR PACKAGED_BUILD
set -u
cpack=$1 build=$2 source=$3 packaged=$4

if [ "$packaged" != 1 ]; then
  echo "a sanitizer or Debug build is not packaged: nothing to check"
  exit 77
fi
for tool in lintian dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null 2>&1 || { echo "no $tool here: nothing to check"; exit 77; }
done

out=$(mktemp -d "${TMPDIR:-/tmp}/kestrelle-package-XXXXXX") || exit 1
trap 'rm -rf "$out"' EXIT

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log"; echo "FAIL: cpack"; exit 1; }
deb=
for file in "$out"/*.deb; do [ -f "$file" ] && deb=$file; done
[ -n "$deb" ] || { cat "$out/cpack.log"; echo "FAIL: cpack made no .deb"; exit 1; }

# The window program's files are in it, the MIME types with them.
dpkg-deb -c "$deb" >"$out/contents" || { echo "FAIL: dpkg-deb -c"; exit 1; }
for file in usr/bin/kestrelle usr/share/applications/kestrelle.desktop \
  usr/share/mime/packages/kestrelle.xml; do
  grep -q " \./$file\$" "$out/contents" || { echo "FAIL: ${deb##*/} holds no $file"; exit 1; }
done

# lintian leaves files of its own in its temporary folder: that is ours.
TMPDIR=$out lintian "$deb" >"$out/lintian.log" 2>&1
status=$?
grep -E '^(E|W): ' "$out/lintian.log" >"$out/tags"
for program in kestrelle kestrelle-cli; do
  [ -e "$source/docs/$program.1" ] ||
    sed -i "\\|^W: [^ ]*: no-manual-page \\[usr/bin/$program\\]\$|d" "$out/tags"
done
if [ -s "$out/tags" ]; then
  echo "FAIL: lintian on ${deb##*/}:"
  cat "$out/tags"
  exit 1
fi
# Anything else that stops lintian (it could not read the package) fails too.
if [ "$status" != 0 ] && ! grep -qE '^(E|W): ' "$out/lintian.log"; then
  cat "$out/lintian.log"
  echo "FAIL: lintian exit $status"
  exit 1
fi
echo "${deb##*/} is lintian-clean"
