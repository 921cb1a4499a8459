#!/usr/bin/env bash
# Installs the Debian packages that building and testing sabrewake need,
# those that are missing only. Needs root (or sudo) when something is missing.
set -euo pipefail

# dpkg-dev and file: cpack's dependency list for the .deb (dpkg-shlibdeps);
# groff-base: the man page checks; lintian: the package check.
packages=(g++ cmake make pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          faketime libtelnet-dev libcrypt-dev telnet dpkg-dev file groff-base lintian)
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
