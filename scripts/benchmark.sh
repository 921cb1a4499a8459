#!/usr/bin/env bash
# Builds sabrewake and its benchmarks, runs every benchmark (about a minute)
# and prints the table of figures for README.md's "Performance" section.
# Google Benchmark's own report goes to standard error as the runs go. A
# figure that could not be measured makes the script fail after the table,
# naming what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --benchmarks
scripts/build.sh -DSABREWAKE_BENCHMARKS=ON >/dev/null

rows="$(mktemp)"
trap 'rm -f "$rows"' EXIT
failed=()
build/bench/door_bench >>"$rows" || failed+=(door_bench)
build/bench/data_bench >>"$rows" || failed+=(data_bench)

echo
echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'), $(uname -sr)"
echo
echo "| what | target | measured | machine |"
echo "| --- | --- | --- | --- |"
cat "$rows"
if ((${#failed[@]})); then
    echo >&2
    echo "benchmark.sh: FAILED: ${failed[*]} could not measure every figure (see the FAILED lines above); the table is incomplete" >&2
    exit 1
fi
