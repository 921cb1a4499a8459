#!/usr/bin/env bash
# Installs what is missing, builds (the benchmarks too, so that they keep
# building), and runs every test through ctest; arguments go to ctest.
# SABREWAKE_WERROR=ON makes warnings errors, as the CI does.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh --benchmarks --tests
scripts/build.sh -DSABREWAKE_BENCHMARKS=ON -DSABREWAKE_WERROR="${SABREWAKE_WERROR:-OFF}"
cd build
ctest --output-on-failure -j"$(nproc)" "$@"
