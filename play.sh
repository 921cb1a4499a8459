#!/usr/bin/env bash
# Installs what is missing, builds, and starts a local call of sabrewake in
# a game directory of its own, gamedir/. Usage: ./play.sh [First [Last]]
# With --telnet it starts the telnet front end on that directory instead,
# with any further arguments as sabrnode options (./play.sh --telnet
# --lines 2): connect with "telnet 127.0.0.1 2323" (or any telnet client).
# With --web it also serves the game to web browsers at
# http://127.0.0.1:8080/ (further arguments are sabrnode options too).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
if [ ! -e build/sabrewake ]; then
    echo "Building sabrewake into build/ (a first build can take a few minutes)..."
else
    echo "Building sabrewake into build/..."
fi
scripts/build.sh >/dev/null

telnet=false
if [ "${1:-}" = "--telnet" ]; then
    telnet=true
    shift
fi
web=false
if [ "${1:-}" = "--web" ]; then
    web=true
    shift
fi
mkdir -p gamedir
# Starter files: copied once, never over a sysop's own.
if [ -d starter ]; then
    for file in starter/*; do
        [ -e "gamedir/$(basename "$file")" ] || cp "$file" gamedir/
    done
fi
if $telnet; then
    echo "Starting sabrnode on gamedir/: once it says it is listening, connect with"
    echo "\"telnet 127.0.0.1 2323\" (or the port given). Ctrl-C here stops it."
    exec build/sabrnode --game-dir gamedir "$@"
fi
if $web; then
    echo "Starting sabrnode on gamedir/: once it says it is listening, open"
    echo "http://127.0.0.1:8080/ in a web browser (or telnet 127.0.0.1 2323). Ctrl-C here stops it."
    exec build/sabrnode --game-dir gamedir --web-port 8080 "$@"
fi
first="${1:-Guest}"
last="${2:-Pirate}"
# The drop file of a local call: COM0, ANSI on, security level 10, 60 minutes.
printf '%s\r\n' "Local BBS" "Sysop" "" "COM0" "38400 BAUD,N,8,1" "" \
    "$first" "$last" "Local" "1" "10" "60" > gamedir/DORINFO1.DEF
cd gamedir
exec ../build/sabrewake
