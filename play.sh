#!/usr/bin/env bash
# Installs what is missing, builds the programs and starts a local call of
# sabrewake in a game directory of its own, gamedir/, or the front end
# sabrnode on it. Run ./play.sh --help for the options.
set -euo pipefail
cd "$(dirname "$0")"

usage() {
    cat <<'EOF'
Usage: ./play.sh [OPTION]... [FIRST [LAST]]
Builds sabrewake and plays a local call as FIRST LAST (default Guest Pirate)
in the game directory gamedir/ beside this script.

  --telnet      start the front end sabrnode on gamedir/ instead: connect with
                "telnet 127.0.0.1 2323"
  --web         the front end with its web page too, at http://127.0.0.1:8080/
                (and the telnet port beside it)
  --no-build    use the programs in build/ as they are: install and build nothing
  -h, --help    show this help and exit

With --telnet or --web every other argument is an option of sabrnode, for
example ./play.sh --telnet --lines 2 (see sabrnode --help). The options may
come in any order.
EOF
}

telnet=false
web=false
build=true
rest=()
for argument in "$@"; do
    case "$argument" in
    --telnet) telnet=true ;;
    --web) web=true ;;
    --no-build) build=false ;;
    -h | --help)
        usage
        exit 0
        ;;
    *) rest+=("$argument") ;;
    esac
done
node=false
if $telnet || $web; then
    node=true
else
    for argument in "${rest[@]}"; do
        case "$argument" in
        -*)
            echo "play.sh: unknown option $argument; see ./play.sh --help" >&2
            exit 2
            ;;
        esac
    done
    if [ ${#rest[@]} -gt 2 ]; then
        echo "play.sh: a local call takes a first and a last name, no more; see ./play.sh --help" >&2
        exit 2
    fi
fi

if $build; then
    scripts/install-deps.sh
    if [ ! -e build/sabrewake ]; then
        echo "Building sabrewake into build/ (a first build can take a few minutes)..."
    else
        echo "Building sabrewake into build/..."
    fi
    scripts/build.sh --programs >/dev/null
fi

mkdir -p gamedir
# Starter files: copied once, never over a sysop's own.
if [ -d starter ]; then
    for file in starter/*; do
        [ -e "gamedir/$(basename "$file")" ] || cp "$file" gamedir/
    done
fi
if $node && $web; then
    echo "Starting sabrnode on gamedir/: once it says it is listening, open"
    echo "http://127.0.0.1:8080/ in a web browser (or telnet 127.0.0.1 2323). Ctrl-C here stops it."
    exec build/sabrnode --game-dir gamedir --web-port 8080 "${rest[@]}"
fi
if $node; then
    echo "Starting sabrnode on gamedir/: once it says it is listening, connect with"
    echo "\"telnet 127.0.0.1 2323\" (or the port given). Ctrl-C here stops it."
    exec build/sabrnode --game-dir gamedir "${rest[@]}"
fi
first="${rest[0]:-Guest}"
last="${rest[1]:-Pirate}"
# The drop file of a local call: COM0, ANSI on, security level 10, 60
# minutes. It is given to the game by name, so that the call does not
# depend on the directory that gamedir/SABR.CFG recorded: the checkout may
# move.
printf '%s\r\n' "Local BBS" "Sysop" "" "COM0" "38400 BAUD,N,8,1" "" \
    "$first" "$last" "Local" "1" "10" "60" >gamedir/DORINFO1.DEF
cd gamedir
exec ../build/sabrewake DORINFO1.DEF
