#!/bin/sh
# A plain CMake configure of the source tree as a fresh clone has it, with
# none of the npm packages: it succeeds and says that sabrnode is built
# without its web page; play.sh's build (scripts/build.sh --programs) then
# builds the four programs and none of the tests, and sabrnode says in its
# help that it has no web page and refuses the web port's options. All in
# SCRATCH, removed at the end.
# Usage: configure_without_npm.sh SOURCE-DIR SCRATCH
set -eu
source=$1
scratch=$2

rm -rf "$scratch"
mkdir -p "$scratch/source"
trap 'rm -rf "$scratch"' EXIT
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# The tree without node_modules/, the build directories and gamedir/.
(cd "$source" && tar -cf - --exclude=./node_modules --exclude='./build' --exclude='./build-*' \
    --exclude=./gamedir --exclude=./.git .) | (cd "$scratch/source" && tar -xf -)
[ ! -e "$scratch/source/node_modules" ] || fail "node_modules was copied"

build=$scratch/source/build
cmake -S "$scratch/source" -B "$build" >"$scratch/configure.log" 2>&1 ||
    { cat "$scratch/configure.log"; fail "the configure failed without the npm packages"; }
grep -q "^-- sabrnode is built without its web page (--web-port): .*/node_modules/@xterm/xterm/lib/xterm.js is missing; scripts/install-deps.sh installs it$" \
    "$scratch/configure.log" || { cat "$scratch/configure.log"; fail "the configure did not say that the web page is left out"; }

"$scratch/source/scripts/build.sh" --programs >"$scratch/build.log" 2>&1 ||
    { tail -n 40 "$scratch/build.log"; fail "the programs did not build without the npm packages"; }
for program in sabrewake sabrout sabrnode sabrleague; do
    [ -x "$build/$program" ] || fail "build/$program was not built"
done
for test in tests/unit_tests tests/e2e_tests tests/package_tests; do
    [ ! -e "$build/$test" ] || fail "build.sh --programs built $test too"
done
[ ! -e "$build/web" ] || fail "build/web was made without the page's files"

help=$("$build/sabrnode" --help) || fail "sabrnode --help failed"
echo "$help" | grep -q "^This sabrnode was built without its web page: it serves no web browsers$" ||
    fail "sabrnode --help does not say that it has no web page: $help"
if echo "$help" | grep -q -- "--web-port N"; then
    fail "sabrnode --help offers --web-port: $help"
fi
status=0
message=$("$build/sabrnode" --game-dir "$scratch" --web-port 0 2>&1) || status=$?
[ "$status" -eq 2 ] || fail "sabrnode --web-port gave exit status $status, not 2: $message"
[ "$message" = "sabrnode: web-port: this sabrnode was built without its web page (see sabrnode --help)" ] ||
    fail "sabrnode --web-port said: $message"
echo "configured and built the programs without the npm packages; sabrnode says it has no web page"
