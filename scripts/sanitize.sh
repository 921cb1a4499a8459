#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer
# (g++'s own, CMake's SABREWAKE_SANITIZE) into build-asan/ and runs the whole
# ctest suite there; arguments go to ctest. A memory error, a leak or
# undefined behaviour stops the program with a report on standard error,
# which the end-to-end driver makes a failure of the test. The settings
# below reach every program the tests start; the driver adds the two that
# libfaketime's preload needs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSABREWAKE_SANITIZE=ON \
    -DSABREWAKE_WERROR="${SABREWAKE_WERROR:-OFF}" >/dev/null
cmake --build build-asan -j"$jobs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd build-asan
ctest --output-on-failure -j"$(nproc)" "$@"
