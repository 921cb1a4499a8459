#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang 16 into build-fuzz/
# (AddressSanitizer and UndefinedBehaviorSanitizer included) and runs them
# on their seed corpus, tests/fuzz/corpus/<target>/.
#
# Usage: scripts/fuzz.sh [--seconds N] [--build-only] [--no-build] [TARGET...]
#   TARGET      a target's name (drop_file, pot_file, ...); none: every one,
#               one after the other; --list shows them
#   --seconds N how long each target runs (default 60)
#   --seed N    libFuzzer's seed (default: a new one each run); ctest's
#               brief runs take a fixed one
# New inputs that reach new code are kept in build-fuzz/found/<target>/
# (replayed by every later run). A crash, a sanitizer report, a broken
# property or a hang stops the run; the input is saved in
# build-fuzz/crashes/<target>/, and HACKING.md says how it joins the corpus.
# Without clang++-16 (or the compiler SABREWAKE_FUZZ_CXX names) the script
# says so and exits 77 (ctest's "skipped"), or fails when
# SABREWAKE_REQUIRE_FUZZ=1 (the CI). scripts/install-deps.sh --fuzz
# installs it.
set -euo pipefail
cd "$(dirname "$0")/.."

compiler=${SABREWAKE_FUZZ_CXX:-clang++-16}
seconds=60
seed=()
build=yes
run=yes
targets=()
while [ $# -gt 0 ]; do
    case "$1" in
    --seconds) seconds="$2"; shift ;;
    --seed) seed=(-seed="$2"); shift ;;
    --build-only) run=no ;;
    --no-build) build=no ;;
    --list) targets=(--list) ;;
    -*) echo "fuzz.sh: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1") ;;
    esac
    shift
done

all_targets() {
    for source in tests/fuzz/*_fuzz.cpp; do
        name=$(basename "$source" _fuzz.cpp)
        echo "$name"
    done
}
if [ "${targets[0]:-}" = --list ]; then
    all_targets
    exit 0
fi
[ ${#targets[@]} -gt 0 ] || mapfile -t targets < <(all_targets)

if [ "$build" = yes ]; then
    if ! command -v "$compiler" >/dev/null 2>&1; then
        echo "fuzz.sh: $compiler is missing (scripts/install-deps.sh --fuzz installs clang++-16); the fuzz targets are skipped" >&2
        [ "${SABREWAKE_REQUIRE_FUZZ:-0}" = 1 ] && exit 1
        exit 77
    fi
    scripts/install-deps.sh --fuzz
    jobs=$(nproc)
    [ "$jobs" -le 8 ] || jobs=8
    cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DSABREWAKE_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
    cmake --build build-fuzz --target fuzz_targets -j"$jobs"
fi
[ "$run" = yes ] || exit 0

for target in "${targets[@]}"; do
    # Absolute paths: the targets work in a scratch directory of their own.
    program=$PWD/build-fuzz/fuzz/fuzz_$target
    if [ ! -x "$program" ]; then
        if [ -f "tests/fuzz/${target}_fuzz.cpp" ] && ! command -v "$compiler" >/dev/null 2>&1 &&
            [ "${SABREWAKE_REQUIRE_FUZZ:-0}" != 1 ]; then
            echo "fuzz.sh: $target not built: $compiler is missing; skipped" >&2
            exit 77
        fi
        echo "fuzz.sh: no fuzz target $target (scripts/fuzz.sh --list)" >&2
        exit 1
    fi
    found=$PWD/build-fuzz/found/$target
    crashes=$PWD/build-fuzz/crashes/$target
    mkdir -p "$found" "$crashes"
    echo "== $target: $seconds s"
    # An input that takes over 10 s counts as a hang. libFuzzer's own exit
    # codes are made one failure here, so that none reads as ctest's 77.
    if ! "$program" "${seed[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
        -artifact_prefix="$crashes/" -print_final_stats=1 "$found" "$PWD/tests/fuzz/corpus/$target"; then
        echo "fuzz.sh: $target failed; the input is in $crashes/ (replay: $program $crashes/<file>)" >&2
        exit 1
    fi
done
