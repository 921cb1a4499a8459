#!/usr/bin/env bash
# Installs the Debian packages that building and testing sabrewake need,
# those that are missing only, and the browser page's npm packages (npm ci,
# when package-lock.json has changed). Needs root (or sudo) when a Debian
# package is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

# dpkg-dev and file: cpack's dependency list for the .deb (dpkg-shlibdeps);
# groff-base: the man page checks; lintian: the package check;
# libwebsockets-dev and fonts-dejavu-core: sabrnode's web port and the
# page's font.
packages=(g++ cmake make pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          faketime libtelnet-dev libcrypt-dev telnet dpkg-dev file groff-base lintian
          libwebsockets-dev fonts-dejavu-core)
# npm for xterm.js and the browser test's driver; a Node.js that brings its
# own npm is left alone.
command -v npm >/dev/null 2>&1 || packages+=(npm)
# Wanted where they can be had; the tests that need them are skipped
# without them. systemd: systemd-analyze, the check of the example unit;
# chromium: the browser test of the web page.
optional=(systemd chromium)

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

# The npm packages as package-lock.json pins them, without install scripts.
if ! cmp -s package-lock.json node_modules/.sabrewake-lock 2>/dev/null; then
    echo "Installing the npm packages of package-lock.json"
    npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null
    cp package-lock.json node_modules/.sabrewake-lock
fi
exit 0
