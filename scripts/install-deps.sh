#!/usr/bin/env bash
# Installs the Debian packages that building and testing sabrewake need,
# those that are missing only, and the npm packages of package-lock.json
# (npm ci, when the lock file has changed). Needs root (or sudo) when a
# Debian package is missing.
# Usage: scripts/install-deps.sh [--benchmarks] [--tests] [--fuzz];
# --benchmarks adds what the benchmarks need (./test.sh and
# scripts/benchmark.sh build them; strace for bench/count_system_calls.py), --tests what only the tests need:
# chromium and puppeteer-core for the browser test (./test.sh), --fuzz
# clang 16 with libFuzzer and its sanitizers, for the fuzz targets
# (scripts/fuzz.sh and ctest's Fuzzer.* entries); Debian's clang 14 cannot
# build this code. The sanitizer build (scripts/sanitize.sh) uses g++'s own.
set -euo pipefail
cd "$(dirname "$0")/.."

# dpkg-dev and file: cpack's dependency list for the .deb (dpkg-shlibdeps);
# groff-base: the man page checks; lintian: the package check;
# libwebsockets-dev and fonts-dejavu-core: sabrnode's web port and its
# page's font; libsodium-dev: the signatures of sabrleague's packets.
packages=(g++ cmake make pkg-config libgtest-dev libgmock-dev
          faketime libtelnet-dev libcrypt-dev telnet dpkg-dev file groff-base lintian
          libwebsockets-dev fonts-dejavu-core libsodium-dev)
# npm for xterm.js (and the browser test's driver); a Node.js that brings
# its own npm is left alone.
command -v npm >/dev/null 2>&1 || packages+=(npm)
# Wanted where they can be had; the tests that need them are skipped
# without them. systemd: systemd-analyze, the check of the example unit.
optional=(systemd)
tests=false
for argument in "$@"; do
    case "$argument" in
    --benchmarks) packages+=(libbenchmark-dev strace) ;;
    --tests)
        # chromium: the browser test of sabrnode's web page; shellcheck:
        # the check of the shell scripts and the sysop's examples; binkd:
        # the league's exchanges between boards (League.*).
        optional+=(chromium shellcheck binkd)
        tests=true
        ;;
    --fuzz) packages+=(clang-16 libclang-rt-16-dev) ;;
    *)
        echo "install-deps.sh: unknown option $argument (the options are --benchmarks, --tests and --fuzz)" >&2
        exit 1
        ;;
    esac
done

missing() {
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            echo "$package"
        fi
    done
}

install_packages() {
    if [ "$(id -u)" -eq 0 ]; then
        apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$@" >/dev/null
    elif command -v sudo >/dev/null 2>&1; then
        sudo apt-get update -qq && sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$@" >/dev/null
    else
        echo "Please install these Debian packages as root: $*" >&2
        return 1
    fi
}

mapfile -t needed < <(missing "${packages[@]}")
if [ ${#needed[@]} -gt 0 ]; then
    echo "Installing: ${needed[*]}"
    install_packages "${needed[@]}"
fi
mapfile -t wanted < <(missing "${optional[@]}")
if [ ${#wanted[@]} -gt 0 ]; then
    echo "Installing: ${wanted[*]}"
    install_packages "${wanted[@]}" || echo "Could not install ${wanted[*]}: the tests that need them are skipped"
fi

# The npm packages as package-lock.json pins them, without install scripts:
# the page's xterm.js, and for the tests puppeteer-core as well (it never
# downloads a browser of its own). The stamp says what was installed.
if $tests; then
    stamp="$(cat package-lock.json; echo tests)"
else
    stamp="$(cat package-lock.json; echo page)"
fi
installed="$(cat node_modules/.sabrewake-lock 2>/dev/null || true)"
if [ "$installed" != "$stamp" ] && { $tests || [ "$installed" != "$(cat package-lock.json; echo tests)" ]; }; then
    echo "Installing the npm packages of package-lock.json"
    if $tests; then
        npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null
    else
        npm ci --omit=dev --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null
    fi
    printf '%s\n' "$stamp" >node_modules/.sabrewake-lock
fi
exit 0
