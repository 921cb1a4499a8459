#!/usr/bin/env bash
# Builds sabrewake and its benchmarks, runs every benchmark (about a minute)
# and prints the table of figures for README.md's "Performance" section.
# Google Benchmark's own report goes to standard error as the runs go.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh >/dev/null

rows="$(mktemp)"
trap 'rm -f "$rows"' EXIT
build/bench/door_bench >>"$rows"
build/bench/data_bench >>"$rows"

echo
echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'), $(uname -sr)"
echo
echo "| what | target | measured | machine |"
echo "| --- | --- | --- | --- |"
cat "$rows"
