#!/usr/bin/env bash
# Installs the Debian packages that building and testing sabrewake need,
# those that are missing only. Needs root (or sudo) when something is missing.
set -euo pipefail

# dpkg-dev and file: cpack's dependency list for the .deb (dpkg-shlibdeps);
# groff-base: the man page checks.
packages=(g++ cmake make pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          faketime libtelnet-dev libcrypt-dev telnet dpkg-dev file groff-base)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
elif command -v sudo >/dev/null 2>&1; then
    sudo apt-get update -qq
    sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
else
    echo "Please install these Debian packages as root: ${missing[*]}" >&2
    exit 1
fi
