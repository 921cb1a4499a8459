#!/usr/bin/env bash
# Configures and builds sabrewake into build/, with compile_commands.json
# for editors and clang tools. Options are CMake's, and stay set in build/
# until changed: scripts/build.sh -DSABREWAKE_BENCHMARKS=ON builds the
# benchmarks too (scripts/install-deps.sh --benchmarks installs what they
# need), -DSABREWAKE_WERROR=ON makes warnings errors.
# With --programs first it builds only the programs (sabrewake, sabrout,
# sabrnode with its web page, sabrleague), not the tests, as ./play.sh does.
set -euo pipefail
cd "$(dirname "$0")/.."
targets=()
if [ "${1:-}" = "--programs" ]; then
    shift
    targets=(--target sabrewake sabrout sabrnode sabrleague)
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "$@" >/dev/null
cmake --build build -j"$(nproc)" "${targets[@]}"
