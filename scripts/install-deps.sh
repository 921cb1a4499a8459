#!/usr/bin/env bash
# Installs the Debian packages that building and testing sabrewake need,
# those that are missing only. Needs root (or sudo) when something is missing.
# Usage: scripts/install-deps.sh [--benchmarks] [--fuzz]; --benchmarks adds
# what the benchmarks need (./test.sh and scripts/benchmark.sh build them),
# --fuzz clang 16 with libFuzzer and its sanitizers, for the fuzz targets
# (scripts/fuzz.sh and ctest's Fuzz.* entries); Debian's clang 14 cannot
# build this code. The sanitizer build (scripts/sanitize.sh) uses g++'s own.
set -euo pipefail

# dpkg-dev and file: cpack's dependency list for the .deb (dpkg-shlibdeps);
# groff-base: the man page checks; lintian: the package check.
packages=(g++ cmake make pkg-config libgtest-dev libgmock-dev
          faketime libtelnet-dev libcrypt-dev telnet dpkg-dev file groff-base lintian)
for argument in "$@"; do
    case "$argument" in
    --benchmarks) packages+=(libbenchmark-dev) ;;
    --fuzz) packages+=(clang-16 libclang-rt-16-dev) ;;
    *)
        echo "install-deps.sh: unknown option $argument (the options are --benchmarks and --fuzz)" >&2
        exit 1
        ;;
    esac
done
# Wanted where they can be had; the tests that need them are skipped
# without them. systemd: systemd-analyze, the check of the example unit.
optional=(systemd)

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
exit 0
