#!/usr/bin/env bash
# Fails on an include that crosses a layer the wrong way (HACKING.md,
# "Layers"): each file of the programs may include only the project headers
# of its own layer and those below it, only the platform seam and sabrnode
# include system headers for terminals, files, clocks, signals or processes,
# and nothing above the door link names the platform seam (Platform::).
# The rules speak of folders: each folder is a layer.
# Usage: scripts/check_layers.sh [SOURCE_DIR]; run by ctest as Layers.*.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

# The folders whose headers a file may include, by the file's own folder;
# the user file's records in data/ stand lower than the rest of data/, and
# sabrout, sabrleague and sabrnode use only those of data/.
allowed_for() {
    case "$1" in
    common/*) echo "common" ;;
    platform/*) echo "common platform" ;;
    door/*) echo "common platform door" ;;
    data/player_record.* | data/record_fields.h) echo "common platform data/player_record.h data/record_fields.h" ;;
    data/*) echo "common platform door data" ;;
    game/*) echo "common door data game" ;;
    sabrout/*) echo "common platform data/player_record.h data/record_fields.h" ;;
    sabrleague/*) echo "common platform sabrleague data/player_record.h data/record_fields.h" ;;
    sabrnode/*) echo "common platform sabrnode data/player_record.h data/record_fields.h" ;;
    esac
}

# A folder's own headers, which no other folder includes: what only the
# files of one layer share, and the seam's table of system calls (which the
# fault build replaces).
private_header() {
    case "$1" in
    *_internal.h | platform/platform_system_calls.h) return 0 ;;
    *) return 1 ;;
    esac
}

# The headers of libraries other than the system's that a folder uses:
# sabrleague's signatures (libsodium).
library_header() {
    case "$1:$2" in
    sabrleague/*:sodium.h) return 0 ;;
    *) return 1 ;;
    esac
}

# Folders that reach the system themselves.
system_allowed() {
    case "$1" in
    platform/* | sabrnode/*) return 0 ;;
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
            for entry in "${allowed[@]}"; do
                # An entry is a folder or one header of it.
                [[ "$header" == "$entry" || "$header" == "$entry"/* ]] && ok=true && break
            done
            if $ok && private_header "$header" && [[ "${header%%/*}" != "${file%%/*}" ]]; then
                ok=false
            fi
            $ok || fail "$file:$line: includes \"$header\", which its layer may not include"
        elif [[ "$text" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^\>]+)\> ]]; then
            header="${BASH_REMATCH[1]}"
            if system_header "$header" && ! system_allowed "$file" && ! library_header "$file" "$header"; then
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
done < <(find common platform door data game sabrout sabrleague sabrnode -type f \( -name '*.h' -o -name '*.cpp' \) 2>/dev/null | sort)

if ((failures)); then
    echo "check_layers.sh: $failures crossing(s) of a layer the wrong way; HACKING.md says what each layer may use" >&2
    exit 1
fi
echo "check_layers.sh: every include keeps to its layer"
