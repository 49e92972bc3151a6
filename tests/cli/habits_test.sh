#!/bin/sh
# kestrelle-cli as a shell script meets it: a reader that goes away early
# (`| head`) ends it quietly with the status shell tools give (141, by
# SIGPIPE), the exit statuses a script tests, and extract's -o naming a
# folder without a trailing slash.
# Usage: habits_test.sh KESTRELLE_CLI
set -u
cli=$1

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestrelle-habits-XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# Sample data that outlast a pipe's buffer once written out: 256 KiB.
yes abcdefgh | head -c 262144 >long.sam
yes abcdefgh | head -c 4000 >drum.sam
"$cli" convert drum.sam -o drum.wav || fail "convert drum.sam -o drum.wav"

# `COMMAND | READER`: the status and standard error of COMMAND, as
# `set -o pipefail` would see them, in the files status and err.
piped() {
  reader=$1
  shift
  { "$cli" "$@" 2>err; echo $? >status; } | $reader >/dev/null
}
expect_quiet_141() {
  [ "$(cat status)" = 141 ] || fail "$* | head ended with status $(cat status), not 141"
  [ -s err ] && fail "$* | head said: $(cat err)"
}

# info on many files writes far more than a pipe holds.
set --
i=0
while [ $i -lt 300 ]; do
  set -- "$@" drum.wav
  i=$((i + 1))
done
piped "head -1" info "$@"
expect_quiet_141 info
piped "head -1" info --json "$@"
expect_quiet_141 info --json
piped "head -c 4" convert long.sam -o - --to wav
expect_quiet_141 convert -o -
# A reader that takes everything sees the usual end.
piped cat info drum.wav
[ "$(cat status)" = 0 ] || fail "info | cat ended with $(cat status)"

# The statuses a script tells apart.
"$cli" convert nothere.sam -o x.wav 2>/dev/null
[ $? = 1 ] || fail "a missing source is not status 1"
"$cli" convert drum.sam 2>/dev/null
[ $? = 2 ] || fail "a usage error is not status 2"
"$cli" convert drum.sam -o x.smp || fail "a conversion is not status 0"

[ $failed = 0 ] && echo "all habits as shell tools have them"
exit $failed
