#!/usr/bin/env bash
# Fails on an include that crosses a layer the wrong way (HACKING.md,
# "Layers"): each file of the programs may include only the project headers
# of its own layer and those below it, only the platform seam and sabrnode
# include system headers for terminals, files, clocks, signals or processes,
# and nothing above the door link names the platform seam (Platform::).
# Usage: scripts/check_layers.sh [SOURCE_DIR]; run by ctest as Layers.*.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

# The project headers a file may include, as shell patterns of the path
# written in the #include; the first pattern of the file's own path wins.
allowed_for() {
    case "$1" in
    common/*)
        echo "common/*" ;;
    door/platform.h | door/platform_* | door/code_page.* | door/telnet_line.* | door/checked_files.* | \
        door/file_locks.*)
        # The platform seam.
        echo "common/* door/platform.h door/platform_internal.h door/platform_system_calls.h" \
             "door/code_page.h door/telnet_line.h" \
             "door/checked_files.h door/file_locks.h" ;;
    door/*)
        # The door link, on the seam's public headers.
        echo "common/* door/platform.h door/checked_files.h door/file_locks.h door/door_link.h" \
             "door/door_internal.h" ;;
    data/player_record.* | data/record_fields.h)
        # The user file's records, shared with sabrout and sabrnode: no door link.
        echo "common/* data/player_record.h data/record_fields.h door/checked_files.h door/file_locks.h" ;;
    data/*)
        echo "common/* data/* door/door_link.h door/checked_files.h door/file_locks.h" ;;
    game/*)
        echo "common/* data/* game/* door/door_link.h" ;;
    sabrout/*)
        echo "common/* data/player_record.h data/record_fields.h door/checked_files.h door/file_locks.h" \
             "door/platform.h" ;;
    sabrnode/*)
        echo "common/* sabrnode/* data/player_record.h data/record_fields.h door/checked_files.h" \
             "door/platform.h door/telnet_line.h door/code_page.h" ;;
    esac
}

# Files that reach the system themselves.
system_allowed() {
    case "$1" in
    door/platform_* | door/code_page.* | door/telnet_line.* | sabrnode/*) return 0 ;;
    *) return 1 ;;
    esac
}

# System headers for the services behind the seam: every C and POSIX header
# (<name.h>) and the standard library's clock, signal, thread and file ones.
system_header() {
    case "$1" in
    *.h | csignal | ctime | chrono | thread | filesystem | fstream) return 0 ;;
    *) return 1 ;;
    esac
}

failures=0
fail() {
    echo "$1" >&2
    failures=$((failures + 1))
}

while IFS= read -r file; do
    read -ra allowed <<<"$(allowed_for "$file")"
    while IFS=: read -r line text; do
        if [[ "$text" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
            header="${BASH_REMATCH[1]}"
            ok=false
            for pattern in "${allowed[@]}"; do
                # shellcheck disable=SC2053 # the pattern is a glob on purpose
                [[ "$header" == $pattern ]] && ok=true && break
            done
            $ok || fail "$file:$line: includes \"$header\", which its layer may not include"
        elif [[ "$text" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^\>]+)\> ]]; then
            header="${BASH_REMATCH[1]}"
            if system_header "$header" && ! system_allowed "$file"; then
                fail "$file:$line: includes <$header>; only the platform seam reaches the system"
            fi
        fi
    done < <(grep -n '^[[:space:]]*#[[:space:]]*include' "$file" || true)
    case "$file" in
    data/* | game/*)
        while IFS=: read -r line _; do
            fail "$file:$line: names Platform::; the data and the game reach it through the door link"
        done < <(grep -n 'Platform::' "$file" || true)
        ;;
    esac
done < <(find common door data game sabrout sabrnode -type f \( -name '*.h' -o -name '*.cpp' \) 2>/dev/null | sort)

if ((failures)); then
    echo "check_layers.sh: $failures crossing(s) of a layer the wrong way; HACKING.md says what each layer may use" >&2
    exit 1
fi
echo "check_layers.sh: every include keeps to its layer"
