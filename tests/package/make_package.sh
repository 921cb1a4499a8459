#!/bin/sh
# Builds the Debian package from a build tree and unpacks it into a scratch
# directory for the package tests:
#   SCRATCH/deb/*.deb   the package
#   SCRATCH/root/       its files, as dpkg-deb -x lays them out
#   SCRATCH/control     its control fields (dpkg-deb -f)
#   SCRATCH/contents    its file list with modes and owners (dpkg-deb -c)
#   SCRATCH/tmp/        the package tests' temporary folder (TMPDIR), which
#                       must be empty again after them
# Usage: make_package.sh CPACK BUILD-DIR SCRATCH
set -eu
cpack=$1
build=$2
scratch=$3

rm -rf "$scratch"
mkdir -p "$scratch/tmp"
if ! "$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/deb" >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log"
    exit 1
fi
set -- "$scratch"/deb/*.deb
if [ $# -ne 1 ] || [ ! -f "$1" ]; then
    echo "expected one package in $scratch/deb" >&2
    exit 1
fi
dpkg-deb -x "$1" "$scratch/root"
dpkg-deb -f "$1" >"$scratch/control"
dpkg-deb -c "$1" >"$scratch/contents"
echo "unpacked $(basename "$1")"
