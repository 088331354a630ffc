#!/usr/bin/env bash
# Installs the Debian packages that scripts/package built and uses them as
# their users do. dpkg installs them into a scratch root, with a copy of the
# machine's package database, so that their dependencies are checked against
# the packages this machine has installed. Then:
#   - man renders ostrak(1) without a warning;
#   - ostrak --version runs from the root's /usr/bin with the packaged
#     libkorvane.so.0, and its bash completion offers its options;
#   - the downstream project (tests/downstream) builds once with
#     find_package(Korvane) and once with `pkg-config --cflags --libs
#     korvane`, against the shared library, and each build runs against the
#     simulated server.
#
#   tests/packages_check.sh DEB_FOLDER SIMULATED_SERVER_BINARY
set -euo pipefail
cd "$(dirname "$0")/.."
debs=$(realpath "$1")
server_binary=$(realpath "$2")

work=$(mktemp -d)
server_pid=
cleanup() {
  if [[ -n $server_pid ]]; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

step() { echo "== $*"; }
fail() {
  echo "packages: $*" >&2
  exit 1
}

root=$work/root
libdir=$root/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)
admin=$work/dpkg
mkdir -p "$root" "$admin/info" "$admin/updates" "$admin/triggers"
cp /var/lib/dpkg/status "$admin/status"
step "dpkg -i into a scratch root: $(cd "$debs" && echo *.deb)"
dpkg --instdir="$root" --admindir="$admin" --log=/dev/null --path-include='*' -i "$debs"/*.deb >"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log" >&2; fail "dpkg -i failed"; }

uses_packaged_library() {
  local libraries
  libraries=$(ldd "$1")
  grep -qF "libkorvane.so.0 => $libdir/libkorvane.so.0" <<<"$libraries" ||
    fail "$1 does not use the packaged libkorvane.so.0: $libraries"
}

step "man -l ostrak.1.gz"
page=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$root/usr/share/man/man1/ostrak.1.gz" 2>"$work/man.err")
[[ ! -s $work/man.err ]] || fail "man warns: $(cat "$work/man.err")"
grep -q -- "--config" <<<"$page" || fail "the rendered manual page lacks the options"

step "ostrak --version from /usr/bin"
export LD_LIBRARY_PATH=$libdir
uses_packaged_library "$root/usr/bin/ostrak"
"$root/usr/bin/ostrak" --version
offers=$(
  set +euo pipefail  # as bash runs a completion
  source "$root/usr/share/bash-completion/completions/ostrak"
  COMP_WORDS=("$root/usr/bin/ostrak" --no)
  COMP_CWORD=1
  _ostrak "${COMP_WORDS[0]}"
  echo "${COMPREPLY[*]}"
)
[[ $offers == --no-wait ]] || fail "the bash completion offers \"$offers\" for --no"

step "the simulated server"
"$server_binary" --port 0 --password secret --servers 1 >"$work/server.out" 2>"$work/server.log" &
server_pid=$!
port=
for _ in $(seq 100); do
  port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/server.out")
  [[ -n $port ]] && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
[[ -n $port ]] || fail "the simulated server did not start: $(cat "$work/server.log")"
export TS3_PASSWORD=secret

# Runs a downstream build against the server; it must use the packaged
# shared library.
run_downstream() {
  uses_packaged_library "$1"
  "$1" 127.0.0.1 "$port"
}

step "downstream with find_package(Korvane)"
unset LD_LIBRARY_PATH  # the build's run path finds the library
cmake -S tests/downstream -B "$work/cmake" -DCMAKE_PREFIX_PATH="$root/usr" >"$work/cmake.log" 2>&1 &&
  cmake --build "$work/cmake" >>"$work/cmake.log" 2>&1 || { cat "$work/cmake.log" >&2; fail "the CMake build failed"; }
run_downstream "$work/cmake/downstream"

step "downstream with pkg-config --cflags --libs korvane"
export PKG_CONFIG_PATH=$libdir/pkgconfig PKG_CONFIG_SYSROOT_DIR=$root
flags=$(pkg-config --cflags --libs korvane)
echo "$flags"
(cd "$root/usr/include" && find korvane -name '*.h' | sort | sed 's/.*/#include <&>/') >"$work/all_headers.h"
g++ -std=c++20 -c -fkeep-inline-functions -I"$work" tests/downstream/headers.cpp -o "$work/headers.o" $flags
g++ -std=c++20 tests/downstream/main.cpp "$work/headers.o" -o "$work/downstream-pc" $flags
LD_LIBRARY_PATH=$libdir run_downstream "$work/downstream-pc"
echo "== the packages work"
