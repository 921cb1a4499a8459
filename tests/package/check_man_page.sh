#!/bin/sh
# Renders a man page as man(1) does on an 80-column terminal and fails on
# any groff warning or any line wider than the screen, or where its SEE
# ALSO leaves out another page beside it in the same folder.
# Usage: check_man_page.sh PAGE
set -eu
page=$1
rendered=$(mktemp)
warnings=$(mktemp)
trap 'rm -f "$rendered" "$warnings"' EXIT
groff -man -t -ww -Tascii -rLL=78n -P-cbou "$page" >"$rendered" 2>"$warnings"
status=0
if [ -s "$warnings" ]; then
    echo "groff warnings for $page:"
    cat "$warnings"
    status=1
fi
wide=$(awk 'length($0) > 80 { printf "%d: %s\n", NR, $0 }' "$rendered")
if [ -n "$wide" ]; then
    echo "lines wider than 80 columns in $page:"
    echo "$wide"
    status=1
fi
see_also=$(sed -n '/^\.SH SEE ALSO/,/^\.SH /p' "$page")
for other in "$(dirname "$page")"/*.[1-9]; do
    [ "$other" != "$page" ] || continue
    name=$(basename "$other")
    reference=".BR ${name%.*} (${name##*.})"
    if ! printf '%s\n' "$see_also" | grep -qF "$reference"; then
        echo "$page: SEE ALSO does not name $name"
        status=1
    fi
done
exit $status
