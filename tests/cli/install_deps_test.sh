#!/bin/sh
# Runs scripts/install-deps where Debian's package tools are missing (a PATH
# that hides dpkg-query and apt-get) and against stand-ins for them, and
# checks what it says, what it asks apt-get for and how it exits.
# Exit 77 (skipped) when this machine lacks the tools the build needs, since
# then no run can show the script letting a build go on.
# Usage: install_deps_test.sh SCRIPT
set -u
script=$1

for module in Qt6Widgets sdl2 sndfile gtest; do
  pkg-config --exists "$module" 2>/dev/null ||
    { echo "pkg-config module $module not here: nothing to show"; exit 77; }
done
command -v cmake >/dev/null 2>&1 || { echo "no cmake here: nothing to show"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrelle-deps-XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# A directory with every program on PATH except dpkg-query and apt-get.
mkdir "$work/bare" "$work/fake" "$work/nopc"
old_ifs=$IFS
IFS=:
for dir in $PATH; do
  [ -d "$dir" ] || continue
  for program in "$dir"/*; do
    name=${program##*/}
    case $name in dpkg-query | apt-get) continue ;; esac
    [ -x "$program" ] && [ ! -e "$work/bare/$name" ] && ln -s "$program" "$work/bare/$name"
  done
done
IFS=$old_ifs

# Stand-ins: dpkg-query says every package is installed except those in
# $MISSING; apt-get and sudo record what they were asked, apt-get fails
# when $APT_FAILS is set.
cat >"$work/fake/dpkg-query" <<'EOF'
#!/bin/sh
for p; do :; done
case " $MISSING " in *" $p "*) exit 1 ;; esac
printf 'install ok installed'
EOF
cat >"$work/fake/apt-get" <<'EOF'
#!/bin/sh
echo "apt-get $*" >>"$APT_LOG"
[ -z "${APT_FAILS:-}" ]
EOF
cat >"$work/fake/sudo" <<'EOF'
#!/bin/sh
exec "$@"
EOF
chmod +x "$work/fake/dpkg-query" "$work/fake/apt-get" "$work/fake/sudo"

# check NAME WANT_STATUS PATTERN [ENV...]: runs the script with the given
# environment; WANT_STATUS is 0 or "fail"; PATTERN (an extended regular
# expression) must match its output and the apt-get log together, or, when
# it is "silent", there must be no output and no apt-get call.
check() {
  name=$1 want=$2 pattern=$3
  shift 3
  : >"$work/apt.log"
  env -u CXX APT_LOG="$work/apt.log" "$@" "$script" >"$work/out" 2>&1
  status=$?
  case $want in
    0) [ "$status" = 0 ] || fail "$name: exit $status, wanted 0" ;;
    fail) [ "$status" != 0 ] || fail "$name: exit 0, wanted a failure" ;;
  esac
  if [ "$pattern" = silent ]; then
    [ ! -s "$work/out" ] && [ ! -s "$work/apt.log" ] ||
      fail "$name: wanted silence and no apt-get, got: $(cat "$work/out" "$work/apt.log")"
  else
    cat "$work/out" "$work/apt.log" | grep -Eq "$pattern" ||
      fail "$name: output does not match /$pattern/: $(cat "$work/out" "$work/apt.log")"
  fi
}

fake_path=$work/fake:$PATH
check "elsewhere, tools present: names what it wanted" 0 \
  'would be: .*libsndfile1-dev.*clang-format' PATH="$work/bare"
check "elsewhere, no pkg-config modules" fail 'missing pkg-config module Qt6Widgets' \
  PATH="$work/bare" PKG_CONFIG_LIBDIR="$work/nopc" PKG_CONFIG_PATH=
check "elsewhere, a compiler that is not there" fail 'missing C\+\+ compiler no-such-c\+\+' \
  PATH="$work/bare" CXX=no-such-c++
check "Debian, everything installed" 0 silent PATH="$fake_path" MISSING=
check "Debian, two packages missing: installs just those" 0 \
  '^apt-get install .*--no-install-recommends sox clang-format$' \
  PATH="$fake_path" MISSING="sox clang-format"
check "Debian, apt-get fails but the tools are there" 0 'could not install sox' \
  PATH="$fake_path" MISSING=sox APT_FAILS=1
rm "$work/bare/cmake"
check "elsewhere, no cmake" fail 'missing cmake' PATH="$work/bare"

[ "$failed" = 0 ] && echo "install-deps behaves on and off Debian"
exit "$failed"
