#!/usr/bin/env bash
# Installs what is missing, builds, and starts a local call of sabrewake in
# a game directory of its own, gamedir/. Usage: ./play.sh [First [Last]]
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh >/dev/null

first="${1:-Guest}"
last="${2:-Pirate}"
mkdir -p gamedir
# Starter files: copied once, never over a sysop's own.
if [ -d starter ]; then
    for file in starter/*; do
        [ -e "gamedir/$(basename "$file")" ] || cp "$file" gamedir/
    done
fi
# The drop file of a local call: COM0, ANSI on, security level 10, 60 minutes.
printf '%s\r\n' "Local BBS" "Sysop" "" "COM0" "38400 BAUD,N,8,1" "" \
    "$first" "$last" "Local" "1" "10" "60" > gamedir/DORINFO1.DEF
cd gamedir
exec ../build/sabrewake
