#!/bin/sh
# The desktop's view of the program, from the source tree: the desktop entry
# is valid, the MIME file is taken by update-mime-database without a word, a
# file manager's type lookup (xdg-mime, and GLib's where it is installed)
# gives our types for .smp, .sam, 8SVX and .its files, by name and (but for
# .sam) by their marks too, and "Open With" offers Kestrelle for every type
# of the entry. The
# system's own database is read alongside ours, so that a type it already
# gives to one of our names shows. Exit 77 (skipped) without the tools.
# Usage: desktop_test.sh SOURCE_DIR
set -u
source=$1

for tool in desktop-file-validate update-desktop-database update-mime-database xdg-mime mimetype; do
  command -v "$tool" >/dev/null 2>&1 || { echo "no $tool here: nothing to check"; exit 77; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestrelle-desktop-XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

desktop=$source/res/kestrelle.desktop
out=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$out" ] ||
  fail "kestrelle.desktop is not valid: $out"

# A database made of the system's freedesktop.org.xml and ours alone.
data=$scratch/data
mkdir -p "$data/mime/packages" "$data/applications" "$scratch/config"
system=/usr/share/mime/packages/freedesktop.org.xml
[ -f "$system" ] && cp "$system" "$data/mime/packages/"
cp "$source/res/kestrelle-mime.xml" "$data/mime/packages/kestrelle.xml"
out=$(XDG_DATA_DIRS=$data update-mime-database "$data/mime" 2>&1) && [ -z "$out" ] ||
  fail "update-mime-database does not take kestrelle-mime.xml silently: $out"
cp "$desktop" "$data/applications/"
update-desktop-database "$data/applications" || fail "update-desktop-database"

# xdg-mime as on a desktop it does not know (the freedesktop.org way).
look() {
  env -u DISPLAY -u DESKTOP_SESSION -u KDE_FULL_SESSION -u GNOME_DESKTOP_SESSION_ID \
    XDG_CURRENT_DESKTOP=X-Generic XDG_DATA_HOME="$data" XDG_DATA_DIRS="$data" \
    XDG_CONFIG_HOME="$scratch/config" XDG_CONFIG_DIRS="$scratch/config" "$@" 2>&1
}

# Sample files: 80 header bytes with SCRS at 76, then data.
header() { head -c 76 /dev/zero; printf 'SCRS'; }
files=$scratch/files
mkdir "$files"
{ header; head -c 200 /dev/zero; } >"$files/Kick.smp"
head -c 300 /dev/zero >"$files/RAW.SMP"          # headerless: the name tells
{ header; head -c 200 /dev/zero; } >"$files/kick" # no name: the header tells
printf '\200\177\001\376' >"$files/snare.sam"
# SampleVision, 8SVX, ITS and AIFF by their marks; the copies without a name
# are known by them alone.
{ printf 'SOUND SAMPLE DATA 2.1 '; head -c 200 /dev/zero; } >"$files/choir.smp"
cp "$files/choir.smp" "$files/choir"
{ printf 'FORM\000\000\000\0208SVXVHDR\000\000\000\000'; head -c 20 /dev/zero; } >"$files/bass.8svx"
cp "$files/bass.8svx" "$files/bass"
{ printf 'IMPS'; head -c 200 /dev/zero; } >"$files/lead.its"
cp "$files/lead.its" "$files/lead"
{ printf 'FORM\000\000\000\004AIFF'; } >"$files/pad.aiff"
printf 'RIFF\054\000\000\000WAVEfmt \020\000\000\000\001\000\001\000\021\053\000\000\021\053\000\000\001\000\010\000data\010\000\000\000\200\200\200\200\200\200\200\200' \
  >"$files/hat.wav"

while read -r name type; do
  got=$(look xdg-mime query filetype "$files/$name")
  [ "$got" = "$type" ] || fail "xdg-mime query filetype $name gives '$got', not $type"
  if command -v gio >/dev/null 2>&1; then
    got=$(look gio info -a standard::content-type "$files/$name" |
      sed -n 's/^ *standard::content-type: //p')
    [ "$got" = "$type" ] || fail "gio gives $name the type '$got', not $type"
  fi
done <<'CASES'
Kick.smp audio/x-smp
RAW.SMP audio/x-smp
kick audio/x-smp
choir.smp audio/x-smp
choir audio/x-smp
snare.sam audio/x-sam
hat.wav audio/x-wav
bass.8svx audio/x-8svx
bass audio/x-8svx
lead.its audio/x-its
lead audio/x-its
pad.aiff audio/x-aiff
CASES

# Every type the entry names is known, and offers Kestrelle.
types=$(sed -n 's/^MimeType=//p' "$desktop" | tr ';' ' ')
for type in audio/x-smp audio/x-sam audio/x-wav audio/x-aiff audio/flac audio/x-8svx audio/x-its; do
  case " $types " in *" $type "*) ;; *) fail "kestrelle.desktop does not name $type" ;; esac
done
for type in $types; do
  grep -qx "$type" "$data/mime/types" || grep -q "^$type " "$data/mime/aliases" ||
    fail "kestrelle.desktop names $type, which the database does not know"
  got=$(look xdg-mime query default "$type")
  [ "$got" = kestrelle.desktop ] || fail "Open With for $type offers '$got', not kestrelle.desktop"
done

[ "$failed" = 0 ] && echo "desktop entry and MIME types valid; Kestrelle is offered for every type"
exit "$failed"
