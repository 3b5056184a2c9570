#!/bin/sh
# Stands in for Olvex_qdx when help2man makes its manual page: --help gives the
# tool's own help and then each command's, so that the page shows every
# argument and option of every command. OLVEX_QDX names the tool; the build
# copies this script under the tool's name, which help2man puts on the page.
set -eu
case "${1:-}" in
--version)
    exec "$OLVEX_QDX" --version
    ;;
--help) ;;
*)
    echo "usage: OLVEX_QDX=<tool> $0 --help | --version" >&2
    exit 2
    ;;
esac
# The help's last paragraph, which every command repeats, is left to the
# page's own sections (the exit statuses in particular).
help=$("$OLVEX_QDX" --help | sed '/^Names are matched/,$d')
heading='^[Ss][Uu][Bb][Cc][Oo][Mm][Mm][Aa][Nn][Dd][Ss]:'
# The tool's usage and options; the list of its commands opens a COMMANDS
# section of the page.
printf '%s\n' "$help" | sed "/$heading/,\$d"
echo '*Commands*'
printf '%s\n' "$help" | sed -n "/$heading/,/^\$/p" | sed '1d'
# Each command gets a sub-section headed by its usage line, with its
# description, arguments and options, without the headings inside and
# without -h,--help, which the tool's options already show.
for command in $(printf '%s\n' "$help" | sed -n "/$heading/,/^\$/p" | sed '1d' |
    awk 'NF { print $1 }'); do
    "$OLVEX_QDX" "$command" --help | sed '/^Names are matched/,$d' | awk '
        NR == 1 { description = $0; next }
        /^Usage: / { sub(/^Usage: /, ""); print ""; print $0 ":"; print "  " description; print ""; next }
        /^ *-h,--help/ || /^[A-Za-z ]*:$/ || /^$/ { next }
        { print }'
done
