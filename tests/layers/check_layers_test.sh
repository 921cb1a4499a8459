#!/usr/bin/env bash
# scripts/check_layers.sh on a small tree with one crossing of each kind:
# it must fail and name every one, and pass the same tree without them.
set -euo pipefail
check="$(cd "$(dirname "$0")/../.." && pwd)/scripts/check_layers.sh"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/{common,platform,door,data,game,sabrout,sabrleague,sabrnode}

# Files that keep to their layers.
printf '#include "common/random.h"\n#include <string>\n' >"$tree/common/random.cpp"
printf '#include "platform/platform_internal.h"\n#include <unistd.h>\n' >"$tree/platform/platform_files.cpp"
printf '#include "platform/platform.h"\n#include "door/door_internal.h"\n' >"$tree/door/drop_file.cpp"
printf '#include "platform/checked_files.h"\n#include "data/record_fields.h"\n' >"$tree/data/player_record.h"
printf '#include "door/door_link.h"\n#include "data/game_config.h"\n' >"$tree/data/top_ten.cpp"
printf '#include "data/player_record.h"\n#include "door/door_link.h"\n' >"$tree/game/main.cpp"
printf '#include "platform/platform.h"\n#include "data/player_record.h"\n' >"$tree/sabrout/sabrout.cpp"
printf '#include "data/player_record.h"\n#include <sys/socket.h>\n' >"$tree/sabrnode/main.cpp"
printf '#include "sabrleague/league_file.h"\n#include <sodium.h>\n' >"$tree/sabrleague/sabrleague.cpp"
"$check" "$tree" >/dev/null

# One crossing of each kind.
printf '#include "door/door_link.h"\n' >>"$tree/common/random.cpp"
printf '#include "door/door_link.h"\n' >>"$tree/platform/platform_files.cpp"
printf '#include "platform/platform_internal.h"\n' >>"$tree/door/drop_file.cpp"
printf '#include "door/door_link.h"\n' >>"$tree/data/player_record.h"
printf '#include "game/commands.h"\n#include <ctime>\n' >>"$tree/data/top_ten.cpp"
printf '#include "platform/platform.h"\nconst auto now = Platform::ReadClock();\n' >>"$tree/game/main.cpp"
printf '#include "door/door_link.h"\n' >>"$tree/sabrout/sabrout.cpp"
printf '#include "data/game_config.h"\n' >>"$tree/sabrnode/main.cpp"
printf '#include "data/top_ten.h"\n#include <unistd.h>\n' >>"$tree/sabrleague/sabrleague.cpp"
if report="$("$check" "$tree" 2>&1)"; then
    echo "check_layers.sh passed a tree with crossings" >&2
    exit 1
fi
expected=(
    'common/random.cpp:3: includes "door/door_link.h"'
    'platform/platform_files.cpp:3: includes "door/door_link.h"'
    'door/drop_file.cpp:3: includes "platform/platform_internal.h"'
    'data/player_record.h:3: includes "door/door_link.h"'
    'data/top_ten.cpp:3: includes "game/commands.h"'
    'data/top_ten.cpp:4: includes <ctime>'
    'game/main.cpp:3: includes "platform/platform.h"'
    'game/main.cpp:4: names Platform::'
    'sabrout/sabrout.cpp:3: includes "door/door_link.h"'
    'sabrnode/main.cpp:3: includes "data/game_config.h"'
    'sabrleague/sabrleague.cpp:3: includes "data/top_ten.h"'
    'sabrleague/sabrleague.cpp:4: includes <unistd.h>'
    '12 crossing(s)'
)
status=0
for line in "${expected[@]}"; do
    if ! grep -qF "$line" <<<"$report"; then
        echo "missing from the report: $line" >&2
        status=1
    fi
done
((status == 0)) || echo "$report" >&2
exit $status
